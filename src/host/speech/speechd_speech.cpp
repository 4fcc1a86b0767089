#include "host/speech/speechd_speech.h"

#include <poll.h>
#include <speech-dispatcher/libspeechd.h>

#include <cstdlib>
#include <mutex>
#include <set>

#include "files/files.h"

namespace host {

namespace {

// libspeechd's callbacks carry no pointer of ours: the messages that have ended are kept here,
// for the one connection a program has.
std::mutex gEndedLock;
std::set<std::size_t> gEnded;

void OnEnded(std::size_t msgId, std::size_t clientId, SPDNotificationType state) {
  (void)clientId;
  (void)state;
  std::lock_guard<std::mutex> lock(gEndedLock);
  gEnded.insert(msgId);
}

}  // namespace

struct SpeechdSpeech::Connection {
  SPDConnection* spd = nullptr;
  int saying = -1;  // the message last handed over, -1 when none is waiting
  ~Connection() {
    if (spd) spd_close(spd);
  }
};

std::unique_ptr<SpeechdSpeech> SpeechdSpeech::Connect(std::string* why) {
  char* error = nullptr;
  // No autospawn: a server that is not running is not started for the show.
  // (Its reading thread leaves the ending signals to the show's thread.)
  SPDConnection* spd = nullptr;
  {
    const files::EndingSignalsHeld held;
    spd = spd_open2("dvdemo", "show", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
  }
  if (!spd) {
    // libspeechd's reason, without its "Error: " and its word on the autospawn it was told
    // not to try.
    std::string reason = error ? error : "speech-dispatcher cannot be reached";
    if (reason.rfind("Error: ", 0) == 0) reason.erase(0, 7);
    if (const std::size_t at = reason.find(" Autospawn:"); at != std::string::npos)
      reason.erase(at);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    if (why) *why = reason;
    std::free(error);
    return nullptr;
  }
  std::free(error);
  auto connection = std::make_unique<Connection>();
  connection->spd = spd;
  spd->callback_end = OnEnded;
  spd->callback_cancel = OnEnded;
  if (spd_set_notification_on(spd, SPD_END) != 0 || spd_set_notification_on(spd, SPD_CANCEL) != 0) {
    if (why) *why = "speech-dispatcher does not say when a text has been said";
    return nullptr;
  }
  return std::unique_ptr<SpeechdSpeech>(new SpeechdSpeech(std::move(connection)));
}

SpeechdSpeech::SpeechdSpeech(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

SpeechdSpeech::~SpeechdSpeech() {
  // What is still being said stops with the show.
  if (connection_->saying >= 0) spd_cancel(connection_->spd);
}

std::optional<double> SpeechdSpeech::say(const std::string& text) {
  // A text the server refuses (it has gone away) is not waited for.
  connection_->saying = spd_say(connection_->spd, SPD_TEXT, text.c_str());
  return std::nullopt;
}

bool SpeechdSpeech::speaking() {
  if (connection_->saying < 0) return false;
  {
    std::lock_guard<std::mutex> lock(gEndedLock);
    if (gEnded.erase(std::size_t(connection_->saying)) != 0) {
      connection_->saying = -1;
      return false;
    }
  }
  // A server that has gone away sends no end: the show would wait for it for ever.
  pollfd socket{connection_->spd->socket, POLLRDHUP, 0};
  if (::poll(&socket, 1, 0) > 0 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
    connection_->saying = -1;
    return false;
  }
  return true;
}

}  // namespace host
