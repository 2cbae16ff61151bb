// Two chains' nodes side by side: each device of one paired with the
// device of the other it stands for, by place or by label, and those left
// over added or removed.
#pragma once

#include "chain/chain.h"

#include <string>
#include <vector>

// A node of chain a beside its node in chain b: 0 the input, n device n,
// -1 where the other chain has none (a device added to b has a == -1, one
// removed from a b == -1).
struct node_pair {
    int a, b;
};

// The input first, then the devices in the order of both chains. By place,
// device n of a is device n of b and the longer chain's rest added or
// removed. By label, each device of b is paired with the first device of a
// after the last one paired that has its label (blanks around it aside);
// a device with no label is paired with none.
std::vector<node_pair> pair_nodes(const chain &a, const chain &b, bool by_label);

// A device's label without the blanks around it.
std::string trimmed_label(const device &d);
