#include "platform/web/page_renewal.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <set>

#include "core/retry_schedule.h"
#include "core/web_memory_budget.h"
#include "platform/web/page_policy.h"
#include "platform/web/page_recovery.h"
#include "platform/web/resting_pointer.h"
#include "platform/web/view_picture.h"
#include "platform/web/waiting_screen.h"
#include "system/callback.h"
#include "system/notice.h"
#include "system/processes.h"

namespace {

// How often a loaded renewal is compared with the shown page: each time,
// both processes draw their view once.
constexpr guint kCompareEveryMs = 500;
// The renewal is renewed up to this share of the limit, below where the
// engine releases everything.
constexpr double kHighestCeilingShare = 0.7;

RenewalPlan NewPlan() {
  const WebMemoryBudget budget = WebMemoryBudgetFor(MachineMemoryBytes());
  unsigned ceiling = ParseRenewalCeilingMb(std::getenv(kRenewalCeilingVariable));
  if (ceiling == 0) ceiling = static_cast<unsigned>(budget.limit_mb * budget.renew);
  const double scale = ParseRecoveryTimeScale(std::getenv(kRecoveryTimeScaleVariable));
  return RenewalPlan(ceiling, static_cast<unsigned>(budget.limit_mb * kHighestCeilingShare),
                     ScaledRenewalTimes(DefaultRenewalTimes(), scale));
}

std::string Seconds(std::chrono::milliseconds time) {
  return std::to_string((time.count() + 999) / 1000) + " s";
}

bool IsWebProcessOfOurs(pid_t pid) {
  return pid > 0 && CommandName(pid) == kWebProcessName && DescendsFrom(pid, ::getpid());
}

// The web processes that the program started, by way of the engine.
std::set<pid_t> OurWebProcesses() {
  const std::vector<pid_t> found = DescendantsNamed(::getpid(), kWebProcessName);
  return {found.begin(), found.end()};
}

// The process's resident anonymous memory, what the engine itself measures,
// in MB: a counter of the kernel's, cheap enough for an idle screen's checks.
unsigned AnonymousMb(pid_t pid) {
  return static_cast<unsigned>(AnonymousKib(pid) / 1024);
}

}  // namespace

struct PageRenewal::Page {
  GtkWidget* frame = nullptr;  // a GtkOverlay: the view, the waiting screen over it
  WebKitWebView* view = nullptr;
  std::unique_ptr<WaitingScreen> waiting;
  std::unique_ptr<PageRecovery> recovery;
  std::vector<SignalConnection> watches;
  bool committed = false;
  // Loaded, and neither loading again nor ended since: its page is on view,
  // not its waiting screen.
  bool showing_page = false;
  pid_t pid = 0;
  std::unique_ptr<RestingPointer> resting_pointer;
  ~Page() {
    recovery.reset();  // ends the process at once
    resting_pointer.reset();
    watches.clear();
    waiting.reset();
    if (frame != nullptr) gtk_widget_destroy(frame);
  }
};

PageRenewal::PageRenewal(GtkWidget* frame, std::function<WebKitWebView*()> new_view,
                         std::function<void(const std::string&)> on_page_loaded)
    : frame_(frame),
      new_view_(std::move(new_view)),
      on_page_loaded_(std::move(on_page_loaded)),
      plan_(NewPlan()),
      shown_(NewPage(true)) {
  check_source_ = SourceId(AddTimeout(
      static_cast<guint>(plan_.times().check_every.count()),
      [this] {
        Check();
        return G_SOURCE_CONTINUE;
      },
      G_SOURCE_CONTINUE));
}

PageRenewal::~PageRenewal() {
  check_source_.Remove();
  compare_source_.Remove();
  if (comparing_ != nullptr) {
    g_cancellable_cancel(comparing_);
    g_object_unref(comparing_);
  }
  renewal_.reset();
  shown_.reset();
}

std::unique_ptr<PageRenewal::Page> PageRenewal::NewPage(bool shown) {
  auto page = std::make_unique<Page>();
  page->frame = gtk_overlay_new();
  page->view = new_view_();
  gtk_container_add(GTK_CONTAINER(page->frame), GTK_WIDGET(page->view));
  gtk_widget_show(GTK_WIDGET(page->view));
  page->waiting = std::make_unique<WaitingScreen>(page->frame);
  gtk_overlay_add_overlay(GTK_OVERLAY(frame_), page->frame);
  // A renewal lies beneath the shown page: drawn, but out of sight, and so
  // is its waiting screen should it have to wait.
  if (!shown) gtk_overlay_reorder_overlay(GTK_OVERLAY(frame_), page->frame, 0);
  gtk_widget_show(page->frame);
  Page* raw = page.get();
  page->recovery = std::make_unique<PageRecovery>(
      page->view, *page->waiting, [this, raw](const std::string& uri) {
        raw->showing_page = true;
        if (raw == shown_.get()) {
          if (renewal_ == nullptr) plan_.PageShown(RenewalClock::now());
          if (on_page_loaded_) on_page_loaded_(uri);
        } else if (raw == renewal_.get() && !compare_source_.Active()) {
          compare_source_ = SourceId(AddTimeout(
              kCompareEveryMs,
              [this] {
                Compare();
                return G_SOURCE_CONTINUE;
              },
              G_SOURCE_CONTINUE));
        }
      });
  page->recovery->OnWaiting([this, raw](const WaitingScreenText& text) {
    if (raw == shown_.get() && on_shown_waiting_) on_shown_waiting_(text);
  });
  // After the recovery's handlers: it decides first on the page's own answer.
  ApplyPagePolicy(page->view);
  page->watches.emplace_back(
      page->view, Connect<void(WebKitWebView*, WebKitLoadEvent)>(
                      page->view, "load-changed", [raw](WebKitWebView*, WebKitLoadEvent event) {
                        if (event == WEBKIT_LOAD_COMMITTED) raw->committed = true;
                        if (event == WEBKIT_LOAD_STARTED) raw->showing_page = false;
                      }));
  page->watches.emplace_back(
      page->view,
      Connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
          page->view, "web-process-terminated",
          [raw](WebKitWebView*, WebKitWebProcessTerminationReason) { raw->showing_page = false; }));
  return page;
}

void PageRenewal::Load(const std::string& address) {
  address_ = address;
  shown_address_ = TakeCredentials(shown_->view, address_);
  shown_->recovery->Load(shown_address_);
}

void PageRenewal::LoadAgain() {
  shown_address_ = TakeCredentials(shown_->view, address_);
  shown_->recovery->LoadAfterNetworkRestart(shown_address_);
}

bool PageRenewal::ShownPageCommitted() const {
  return shown_->committed;
}

void PageRenewal::ClaimProcesses() {
  const std::set<pid_t> running = OurWebProcesses();
  for (Page* page : {shown_.get(), renewal_.get()})
    if (page != nullptr && running.count(page->pid) == 0) page->pid = 0;
  std::set<pid_t> unclaimed = running;
  for (Page* page : {shown_.get(), renewal_.get()})
    if (page != nullptr) unclaimed.erase(page->pid);
  // A process is taken for a page's only when no other could be it.
  if (unclaimed.size() != 1) return;
  if (renewal_ == nullptr && shown_->pid == 0) shown_->pid = *unclaimed.begin();
  if (renewal_ != nullptr && shown_->pid != 0 && renewal_->pid == 0)
    renewal_->pid = *unclaimed.begin();
}

void PageRenewal::Check() {
  if (renewal_ != nullptr && plan_.PastBound(RenewalClock::now())) GiveUp();
  // The processes are looked for only when the shown page's is not known.
  if (renewal_ != nullptr || !IsWebProcessOfOurs(shown_->pid)) ClaimProcesses();
  if (renewal_ != nullptr || shown_->pid == 0 || address_.empty() || !shown_->showing_page) return;
  const unsigned measured_mb = AnonymousMb(shown_->pid);
  const RenewalPlan::Decision decision = plan_.Measured(RenewalClock::now(), measured_mb);
  if (decision.moved) {
    const CeilingMove& move = *decision.moved;
    Notice("The page settled at " + std::to_string(move.settled_mb) +
           " MB, above the renewal's ceiling of " + std::to_string(move.old_mb) + " MB; " +
           (move.new_mb != 0 ? "the ceiling is now " + std::to_string(move.new_mb) + " MB"
                             : "it is no longer renewed"));
  }
  if (!decision.renew) return;
  last_measured_mb_ = measured_mb;
  renewal_ = NewPage(false);
  renewal_->recovery->Load(TakeCredentials(renewal_->view, address_));
}

void PageRenewal::Compare() {
  if (renewal_ == nullptr) return;
  if (plan_.PastBound(RenewalClock::now())) {
    GiveUp();
    return;
  }
  if (comparing_ != nullptr || !renewal_->showing_page || !shown_->showing_page) return;
  comparing_ = g_cancellable_new();
  // Both pictures are asked for at once, so that a page that changes by
  // itself (a clock, live data) is seen at the same moment in both.
  auto pictures = std::make_shared<std::pair<SmallPicture, SmallPicture>>();
  auto count = std::make_shared<int>(0);
  auto compare = [this, pictures, count] {
    if (++*count < 2) return;
    g_clear_object(&comparing_);
    if (renewal_ != nullptr && renewal_->showing_page && shown_->showing_page &&
        LookAlike(pictures->first, pictures->second))
      Swap();
  };
  AskForSmallPicture(shown_->view, comparing_, [pictures, compare](SmallPicture picture) {
    pictures->first = std::move(picture);
    compare();
  });
  AskForSmallPicture(renewal_->view, comparing_, [pictures, compare](SmallPicture picture) {
    pictures->second = std::move(picture);
    compare();
  });
}

void PageRenewal::GiveUp() {
  compare_source_.Remove();
  if (comparing_ != nullptr) {
    g_cancellable_cancel(comparing_);
    g_clear_object(&comparing_);
  }
  renewal_.reset();
  plan_.GivenUp(RenewalClock::now());
  Notice("The page's process used " + std::to_string(last_measured_mb_) +
         " MB, but its renewal did not show the page within " + Seconds(plan_.times().bound) +
         "; the page stays as it is and is renewed later");
}

void PageRenewal::Swap() {
  compare_source_.Remove();
  const bool had_focus = gtk_widget_has_focus(GTK_WIDGET(shown_->view));
  renewal_->resting_pointer = std::make_unique<RestingPointer>(GTK_WIDGET(renewal_->view));
  gtk_overlay_reorder_overlay(GTK_OVERLAY(frame_), renewal_->frame, -1);
  shown_ = std::move(renewal_);
  plan_.PageShown(RenewalClock::now());
  if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(shown_->view));
  Notice("The page's process used " + std::to_string(last_measured_mb_) +
         " MB; it was renewed out of sight");
}
