// The machine's network state: Qt's network information, else the interfaces.
#include "diagnose/MachineNetwork.h"

#include <QNetworkInformation>

#include "app/Log.h"

namespace diagnose {

namespace {

std::function<MachineNetwork()>& TestAnswer() {
    static std::function<MachineNetwork()> answer;
    return answer;
}

// The backend once loaded (or the attempt made): Qt keeps one instance for the process.
QNetworkInformation* Backend() {
    static QNetworkInformation* backend = [] {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            LogInfo("CurrentMachineNetwork()", "No network information backend; the interfaces tell.");
            return static_cast<QNetworkInformation*>(nullptr);
        }
        QNetworkInformation* loaded = QNetworkInformation::instance();
        if (loaded) {
            LogInfo("CurrentMachineNetwork()",
                    "Network information from " + loaded->backendName().toStdString());
        }
        return loaded;
    }();
    return backend;
}

}  // namespace

MachineNetwork FromReachability(int reachability) {
    switch (static_cast<QNetworkInformation::Reachability>(reachability)) {
        case QNetworkInformation::Reachability::Online:
            return MachineNetwork::kOnline;
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Local:
            return MachineNetwork::kLocalOnly;
        case QNetworkInformation::Reachability::Disconnected:
            return MachineNetwork::kOffline;
        case QNetworkInformation::Reachability::Unknown:
            break;
    }
    return MachineNetwork::kUnknown;
}

MachineNetwork FromInterfaces(const std::vector<platform::InterfaceAddress>& interfaces) {
    for (const platform::InterfaceAddress& i : interfaces) {
        if (i.up && i.running && !i.loopback && !i.address.empty() && i.address != "0.0.0.0") {
            return MachineNetwork::kOnline;
        }
    }
    return MachineNetwork::kOffline;
}

MachineNetwork CurrentMachineNetwork() {
    if (TestAnswer()) {
        return TestAnswer()();
    }
    if (QNetworkInformation* backend = Backend()) {
        const MachineNetwork state = FromReachability(static_cast<int>(backend->reachability()));
        if (state != MachineNetwork::kUnknown) {
            return state;
        }
    }
    return FromInterfaces(platform::ListInterfaceAddresses());
}

void SetMachineNetworkForTesting(std::function<MachineNetwork()> answer) {
    TestAnswer() = std::move(answer);
}

bool NetworkStepPasses(MachineNetwork machine, bool siteAnswered) {
    return siteAnswered || machine == MachineNetwork::kOnline;
}

}  // namespace diagnose
