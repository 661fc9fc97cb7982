/*
 * Builds event records, one function for each kind of signal about a load, the web process, the
 * server, the network or a timer. Each sets the kind and the fields that kind uses, leaving the
 * others at their initial values. Several kinds share fields, so status, flag and detail can be
 * read only after looking at the kind. Designated initializers must keep the order in which the
 * fields are declared.
 */
#include "core/recovery_events.h"

using Kind = RecoveryEvent::Kind;

// status holds no HTTP status here: 1 means that the server can be checked, 0 that it can't. flag
// carries the network's state.
RecoveryEvent RecoveryEvent::Start(std::string address, bool network_up, bool server_checkable,
                                   bool restart) {
  return {.kind = Kind::kStart,
          .address = std::move(address),
          .status = server_checkable ? 1 : 0,
          .flag = network_up,
          .restart = restart};
}
RecoveryEvent RecoveryEvent::LoadStarted(LoadId load, std::string address) {
  return {.kind = Kind::kLoadStarted, .load = load, .address = std::move(address)};
}
RecoveryEvent RecoveryEvent::Redirected(LoadId load, std::string address) {
  return {.kind = Kind::kRedirected, .load = load, .address = std::move(address)};
}
// flag says whether the view can show the answer, and detail holds its type.
RecoveryEvent RecoveryEvent::Response(LoadId load, std::string address, int status,
                                      std::string type, bool can_show, bool attachment) {
  return {.kind = Kind::kResponse,
          .load = load,
          .address = std::move(address),
          .status = status,
          .detail = std::move(type),
          .flag = can_show,
          .attachment = attachment};
}
RecoveryEvent RecoveryEvent::DataArrived(LoadId load) {
  return {.kind = Kind::kDataArrived, .load = load};
}
RecoveryEvent RecoveryEvent::BodyReceived(LoadId load) {
  return {.kind = Kind::kBodyReceived, .load = load};
}
RecoveryEvent RecoveryEvent::Committed(LoadId load, std::string address) {
  return {.kind = Kind::kCommitted, .load = load, .address = std::move(address)};
}
// A true flag means an empty page here, whereas in ResponsiveChanged it is the good outcome.
RecoveryEvent RecoveryEvent::Finished(LoadId load, bool empty) {
  return {.kind = Kind::kFinished, .load = load, .flag = empty};
}
// Here detail is the error's text, not a content type as in Response.
RecoveryEvent RecoveryEvent::Failed(LoadId load, std::string address, LoadError error,
                                    std::string detail) {
  return {.kind = Kind::kFailed,
          .load = load,
          .address = std::move(address),
          .detail = std::move(detail),
          .error = error};
}
RecoveryEvent RecoveryEvent::ProcessEnded(LoadId load, ProcessEnd why) {
  return {.kind = Kind::kProcessEnded, .load = load, .process_end = why};
}
RecoveryEvent RecoveryEvent::ResponsiveChanged(LoadId load, bool responsive) {
  return {.kind = Kind::kResponsiveChanged, .load = load, .flag = responsive};
}
RecoveryEvent RecoveryEvent::ProbeAnswered(LoadId load) {
  return {.kind = Kind::kProbeAnswered, .load = load};
}
// No load is set; check is what ties the answer to its request.
RecoveryEvent RecoveryEvent::ServerAnswered(int check, int status) {
  return {.kind = Kind::kServerAnswered, .status = status, .check = check};
}
RecoveryEvent RecoveryEvent::NetworkChanged(bool up) {
  return {.kind = Kind::kNetworkChanged, .flag = up};
}
RecoveryEvent RecoveryEvent::TimerFired(RecoveryTimer timer) {
  return {.kind = Kind::kTimerFired, .timer = timer};
}
