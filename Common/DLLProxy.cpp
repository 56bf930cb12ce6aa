// dlopen/dlclose in place of LoadLibrary/FreeLibrary.
#include "Common/DLLProxy.h"

#include <dlfcn.h>

#include <utility>

namespace COMM {

DLLProxy::DLLProxy(const std::string& path) {
    Load(path);
}

DLLProxy::DLLProxy(void* module, bool borrowed) : module_(module), borrowed_(borrowed) {}

DLLProxy::~DLLProxy() {
    Free();
}

// Nulling the source's handle makes its destructor and Free do nothing, so the library is closed
// once.
DLLProxy::DLLProxy(DLLProxy&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      borrowed_(other.borrowed_),
      loadError_(std::move(other.loadError_)) {}

DLLProxy& DLLProxy::operator=(DLLProxy&& other) noexcept {
    if (this != &other) {
        // Releases what this object holds before taking the other's handle.
        Free();
        module_ = std::exchange(other.module_, nullptr);
        borrowed_ = other.borrowed_;
        loadError_ = std::move(other.loadError_);
    }
    return *this;
}

bool DLLProxy::Load(const std::string& path) {
    Free();
    // A freshly loaded module is always owned, whatever the previous one was.
    borrowed_ = false;
    loadError_.clear();
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call. RTLD_LOCAL keeps the library's symbols out of global lookup.
    module_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        const char* error = ::dlerror();
        // dlerror can return null, hence the generic text.
        loadError_ = error ? error : "dlopen failed";
    }
    return module_ != nullptr;
}

void DLLProxy::Free() {
    if (module_) {
        if (!borrowed_) {
            ::dlclose(module_);
        }
        // Cleared for a borrowed handle too, so the object stops referring to it.
        module_ = nullptr;
    }
}

void* DLLProxy::GetSymbol(const char* name) const {
    return module_ ? ::dlsym(module_, name) : nullptr;
}

ResourceDLL::~ResourceDLL() {
    // The base destructor calls Free again afterwards; by then the handle is null and nothing
    // happens.
    Free();
}

}  // namespace COMM
