// The recharge card channels the simulated operator lists, as fields of the card-list reply.
#pragma once

#include <string>
#include <vector>

namespace opsim {

// Field 2 onwards of the card-list reply: the channel count, then per channel its id, name, item
// count and six fields per item (id, aux1, text, aux2, shortest, longest).
std::vector<std::string> RechargeChannelFields();

}  // namespace opsim
