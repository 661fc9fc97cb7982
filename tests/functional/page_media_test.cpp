// Media plays by itself, sound included: nobody is at a wall screen to click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "http_server.h"
#include "program_test.h"
#include "script_page.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kBefore{200, 60, 40};
constexpr Rgb kReported{40, 160, 220};

void AppendLittleEndian(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Half a second of a 440 Hz tone, loud enough to be heard: a WAV file of
// 16-bit mono samples at 8000 Hz.
std::string ToneWav() {
  constexpr uint32_t kRate = 8000, kSamples = kRate / 2;
  std::string samples;
  for (uint32_t i = 0; i < kSamples; ++i) {
    const double value = 12000 * std::sin(2 * M_PI * 440 * i / kRate);
    AppendLittleEndian(samples, static_cast<uint16_t>(static_cast<int16_t>(value)), 2);
  }
  std::string wav = "RIFF";
  AppendLittleEndian(wav, 36 + samples.size(), 4);
  wav += "WAVEfmt ";
  AppendLittleEndian(wav, 16, 4);     // the format chunk's size
  AppendLittleEndian(wav, 1, 2);      // PCM
  AppendLittleEndian(wav, 1, 2);      // one channel
  AppendLittleEndian(wav, kRate, 4);  // samples a second
  AppendLittleEndian(wav, kRate * 2, 4);
  AppendLittleEndian(wav, 2, 2);  // bytes a frame
  AppendLittleEndian(wav, 16, 2);
  wav += "data";
  AppendLittleEndian(wav, samples.size(), 4);
  return wav + samples;
}

// Two ways a page starts a sound without a gesture: an element with the
// autoplay attribute, and play() from the load handler. Each reports
// "playing" once it plays and is not paused; play() also the reason it was
// refused.
const std::string kBody = "<audio id=\"element\" src=\"/tone.wav\" autoplay></audio>";
const std::string kScript =
    "function report(way, state) {\n"
    "  fetch('/report?' + way + '=' + state).then(() => paint(GOOD));\n"
    "}\n"
    "const element = document.getElementById('element');\n"
    "if (!element.paused) report('autoplay', 'playing');\n"
    "else element.addEventListener('playing', () =>\n"
    "  report('autoplay', element.paused ? 'paused' : 'playing'));\n"
    "const sound = new Audio('/tone.wav');\n"
    "sound.play().then(() => report('play', sound.paused ? 'paused' : 'playing'),\n"
    "                  (refusal) => report('play', refusal.name));\n";

// The reports the page has sent.
std::set<std::string> Reports(const HttpServer& http) {
  std::set<std::string> reports;
  for (const HttpRequest& request : http.Requests("/report")) reports.insert(request.target);
  return reports;
}

class PageMediaTest : public ProgramTest {};

TEST_F(PageMediaTest, SoundPlaysOnLoadWithoutAGesture) {
  HttpServer http;
  http.Serve("/", HttpResponse::Html(ScriptPage(kBefore, kReported, kBefore, kScript, kBody)));
  http.Serve("/tone.wav", HttpResponse{200, {{"Content-Type", "audio/wav"}}, ToneWav(), false});
  http.Serve("/report", HttpResponse::Html("reported"));
  StartDisplay(640, 480);
  WriteFile(url_file(), http.Url("/") + "\r\n");
  Launch({"x"});
  const std::set<std::string> playing = {"/report?autoplay=playing", "/report?play=playing"};
  EXPECT_TRUE(WaitUntil([&] { return Reports(http).size() >= 2; }, kStartDeadline));
  EXPECT_EQ(Reports(http), playing) << program().Stderr();
}

}  // namespace
}  // namespace lumenpane::test
