// Whose an X window is: the X server's own account of its clients (the X-Resource extension) where
// it can tell, what the window says of itself where it cannot.
#include "webpages/WindowOwner.h"

#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Takes a reply with its error: an error asked for so never reaches the toolkit's event queue,
// which would log it as a fault of its own.
template <typename T>
Reply<T> Take(T* reply, xcb_generic_error_t* error) {
    std::free(error);
    return Reply<T>(reply);
}

std::string Hex(std::uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Whether the server can name the process of a local client (X-Resource 1.2).
bool ServerNamesClientProcesses(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    const auto version =
        Take(xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), &error), error);
    return version &&
           (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

// The process of the client that owns the resource id (the server goes by the id's client bits);
// 0 when the server cannot tell (no such client, one over the network).
std::int64_t ClientProcess(xcb_connection_t* connection, std::uint32_t resource) {
    const xcb_res_client_id_spec_t wanted{resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_generic_error_t* error = nullptr;
    const auto reply = Take(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &wanted), &error),
        error);
    if (!reply) {
        return 0;
    }
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(ids.data) == 1) {
            return *xcb_res_client_id_value_value(ids.data);
        }
    }
    return 0;
}

// A property of the window as bytes (empty when it has none).
std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    xcb_generic_error_t* error = nullptr;
    const auto reply =
        Take(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 64),
                                    &error),
             error);
    if (!reply || reply->type != type) {
        return {};
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(value, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_generic_error_t* error = nullptr;
    const auto reply = Take(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), &error),
        error);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// What the window says of itself (the toolkit sets both on every window it makes): its process and
// its machine, which must be this one.
bool SaysItIsOfProcess(xcb_connection_t* connection, xcb_window_t window, std::int64_t pid) {
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    if (pidAtom == XCB_ATOM_NONE) {
        return false;
    }
    const std::string pidBytes = Property(connection, window, pidAtom, XCB_ATOM_CARDINAL);
    char machine[256] = {};
    if (pidBytes.size() != sizeof(std::uint32_t) || gethostname(machine, sizeof machine - 1) != 0) {
        return false;
    }
    std::uint32_t said = 0;
    std::memcpy(&said, pidBytes.data(), sizeof said);
    return static_cast<std::int64_t>(said) == pid &&
           Property(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING) == machine;
}

}  // namespace

WindowOwnership OwnershipOfWindow(std::uint64_t window, std::int64_t pid, std::string& why) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return WindowOwnership::e_of_process;
    }
    // X ids have 29 bits.
    if (window == 0 || window > 0x1fffffff) {
        why = "no X window (" + Hex(window) + ")";
        return WindowOwnership::e_not_of_process;
    }
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if ((id & ~setup->resource_id_mask) == setup->resource_id_base) {
        why = "window " + Hex(window) + " is one of the program's own";
        return WindowOwnership::e_not_of_process;
    }
    // The engine makes its window anew once it draws: the one announced first may be gone already.
    xcb_generic_error_t* error = nullptr;
    if (!Take(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), &error),
              error)) {
        why = "there is no window " + Hex(window);
        return WindowOwnership::e_gone;
    }
    if (pid <= 0) {
        why = "no process to own window " + Hex(window);
        return WindowOwnership::e_not_of_process;
    }
    // The server's word holds where it speaks of this machine's processes: it names this program
    // as the owner of its own connection.
    if (ServerNamesClientProcesses(connection) &&
        ClientProcess(connection, setup->resource_id_base) == getpid()) {
        const std::int64_t owner = ClientProcess(connection, id);
        if (owner == pid) {
            return WindowOwnership::e_of_process;
        }
        why = "window " + Hex(window) + " belongs to " +
              (owner > 0 ? "process " + std::to_string(owner) : std::string("an unknown process"));
        return WindowOwnership::e_not_of_process;
    }
    if (SaysItIsOfProcess(connection, id, pid)) {
        return WindowOwnership::e_of_process;
    }
    why = "window " + Hex(window) + " does not say it belongs to process " + std::to_string(pid);
    return WindowOwnership::e_not_of_process;
}
