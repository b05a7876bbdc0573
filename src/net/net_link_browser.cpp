// The connection of the WebAssembly build: none. ENet speaks UDP, which a web page cannot send,
// so --host and --join end at once as a usage error; no link is ever made, and what a link
// would do is never asked of one.
#include "net/net_link.h"

#include "foundation/debug.h"

namespace dustup {

namespace {

[[noreturn]] void noNetwork() {
  throw tUserError("Network play is not in the browser build (a web page cannot send the UDP it takes); "
                   "--host and --join need the desktop game");
}

}  // namespace

std::unique_ptr<tNetLink> tNetLink::listen(uint16_t) { noNetwork(); }
std::unique_ptr<tNetLink> tNetLink::connect(const std::string&, uint16_t) { noNetwork(); }
tNetLink::~tNetLink() = default;
void tNetLink::service(uint32_t, std::vector<tNetEvent>&) {}
void tNetLink::send(const tNetMessage&) {}
void tNetLink::refuse(const std::string&) {}
uint16_t tNetLink::port() const { return 0; }
uint64_t tNetLink::bytesSent() const { return 0; }
uint64_t tNetLink::bytesReceived() const { return 0; }
void tNetLink::disconnect() {}

}  // namespace dustup
