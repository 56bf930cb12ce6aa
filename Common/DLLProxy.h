// Owners of a loaded shared library (dlopen) that free it when they go, unless it was borrowed.
#pragma once

#include <string>

namespace COMM {

class DLLProxy {
public:
    DLLProxy() = default;
    // Loads the library (dlopen semantics: a name without "/" is searched on the library path).
    // A failed load leaves the module null; LoadError() tells why.
    explicit DLLProxy(const std::string& path);
    // Takes a module handle; a borrowed one is not freed by this object.
    DLLProxy(void* module, bool borrowed);
    virtual ~DLLProxy();
    DLLProxy(const DLLProxy&) = delete;
    DLLProxy& operator=(const DLLProxy&) = delete;
    DLLProxy(DLLProxy&& other) noexcept;
    DLLProxy& operator=(DLLProxy&& other) noexcept;

    // Frees what is held now (unless borrowed) and loads another library.
    bool Load(const std::string& path);
    // Frees the module unless borrowed; the handle is null afterwards.
    void Free();

    void* GetModule() const { return module_; }
    bool IsBorrowed() const { return borrowed_; }
    bool IsLoaded() const { return module_ != nullptr; }
    // The address of an exported symbol, or null.
    void* GetSymbol(const char* name) const;
    const std::string& LoadError() const { return loadError_; }

private:
    void* module_ = nullptr;
    bool borrowed_ = false;
    std::string loadError_;
};

// A library loaded only for the resources it carries; nothing added to DLLProxy.
class ResourceDLL : public DLLProxy {
public:
    using DLLProxy::DLLProxy;
    ~ResourceDLL() override;
    ResourceDLL(ResourceDLL&&) noexcept = default;
    ResourceDLL& operator=(ResourceDLL&&) noexcept = default;
};

}  // namespace COMM
