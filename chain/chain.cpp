// The chain at start-up.
#include "chain/chain.h"

#include <cstring>

chain wire_chain(int n) {
    chain c{};
    std::memset(c.id, '_', id_width);
    c.id[id_width] = '\0';
    c.devices.assign(static_cast<std::size_t>(n), wire_device);
    return c;
}
