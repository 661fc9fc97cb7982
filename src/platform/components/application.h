// The application object: the event queue, the quit request, the error box
// and the windows it owns.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/components/forms.h"

class TApplication {
 public:
  // Title of the task-bar entry and caption of the error box.
  std::string Title;

  // Opens the display and prepares the toolkit. `start_meanwhile`, when
  // given, runs once the environment that the toolkit and the program's child
  // processes read is set, just before the display opens: work of a layer
  // above (the page's sandbox check) that goes on while the toolkit starts.
  // Raises EOSError when no display can be opened.
  void Initialize(void (*start_meanwhile)() = nullptr);

  // Creates a window of class T from its design, sets `reference` to it and
  // runs its creation handler. The first window made is the main window.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>(nullptr);
    reference = form.get();
    forms_.push_back(std::move(form));
    reference->AfterConstruction();
    if (main_form_ == nullptr) main_form_ = reference;
  }
  TForm* MainForm() const { return main_form_; }

  // Shows the main window as `show_request` asks and handles events until a
  // quit request has been taken from the queue, keeping the display from
  // blanking meanwhile (ScreenKeeper). When a quit request was posted before,
  // the window is not shown.
  void Run(int show_request = SW_SHOWDEFAULT);
  // Handles every pending event and returns when none is left; what is
  // pending to paint is painted and sent to the display first.
  void ProcessMessages();
  // Posts a quit request to the event queue.
  void Terminate();
  // A quit request has been taken from the queue.
  bool Terminated() const { return terminated_; }
  // A close signal came while a message box was up. The box's own watch
  // closes the box, and may run before the application's watch for the same
  // signal: Run then still takes it as a quit request.
  void CloseSignalArrived() { close_signal_pending_ = true; }

  // Shows a failure that escaped an event handler in the error box.
  void ShowException(const std::exception& failure);

  // Frees the windows, at the end of the program.
  void Finalize();

 private:
  // A window adds itself to windows_ when it is made and leaves when it goes.
  friend class TForm;
  // Awaits what every window is to paint; returns whether any waited.
  bool FlushPaints();

  bool terminated_ = false;
  // Terminate has been called: a quit request is in the queue or taken.
  bool quit_requested_ = false;
  // A close signal that the application's own watch has not handled yet.
  bool close_signal_pending_ = false;
  bool initialized_ = false;
  // Every window that exists, made here or elsewhere, so that ProcessMessages
  // paints them all. Before forms_, so it outlives the windows forms_ frees.
  std::vector<TForm*> windows_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* main_form_ = nullptr;
};

// The program's one application object.
extern TApplication Application;
