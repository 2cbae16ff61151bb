// A chain as data: the start-up chain of straight wires.
#include "chain/chain.h"

#include <cstring>

chain wire_chain(int n) {
    chain c{};
    std::memset(c.id, '_', id_width);
    c.id[id_width] = '\0';
    c.devices.assign(static_cast<std::size_t>(n), wire_device);
    return c;
}
