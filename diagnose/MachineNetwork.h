// Whether this machine is on a network at all, as the system knows it. The diagnosis asks it so
// that an operator that does not answer is not taken for a machine without a network.
#pragma once

#include <functional>
#include <vector>

#include "platform/LocalAddresses.h"

namespace diagnose {

enum class MachineNetwork {
    kUnknown,    // nobody can tell
    kOffline,    // no network at all
    kLocalOnly,  // a local network (or only some sites) but no internet
    kOnline,     // the internet is reachable
};

// Qt's network information (QNetworkInformation::Reachability as an int) as a MachineNetwork.
MachineNetwork FromReachability(int reachability);

// Without a network information backend: online when an interface other than loopback is up and
// running with an address, offline otherwise.
MachineNetwork FromInterfaces(const std::vector<platform::InterfaceAddress>& interfaces);

// What the system says now: Qt's network information backend (loaded on first use; the UI
// thread), else the interfaces. Tests replace the answer (null restores it).
MachineNetwork CurrentMachineNetwork();
void SetMachineNetworkForTesting(std::function<MachineNetwork()> answer);

// The network step's outcome: it passes when one of the sites answered or the system says the
// machine is online (then an operator that does not answer is the service's fault, found by the
// login step, not the user's network); otherwise the network is at fault.
bool NetworkStepPasses(MachineNetwork machine, bool siteAnswered);

}  // namespace diagnose
