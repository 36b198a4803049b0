#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How a named object is opened.
enum class eOSNamedOpen {
    existing,      // only when another holder holds it
    openOrCreate,  // joins the holders there are, or creates it
    createOnly,    // only when no other holder holds it
};

enum class eOSNamedResult {
    opened,
    missing,  // existing: nobody holds it
    exists,   // createOnly: somebody else holds it
    refused,  // a bad name, or the file is a link, not a regular file or not ours
    failed,   // the runtime folder or a system call failed
};

// An object that processes share by name: a file of that name in the runtime
// folder (mode 0600, never followed through a link), mapped shared. It exists
// as long as some holder has it open: every holder keeps a shared flock on the
// file, and a holder that finds no other holder is its creator and zero-fills
// it, so whatever a crashed holder left behind never looks alive. Files stay in
// the folder when closed.
class sOSNamedObject {
public:
    // Runs in the creator on the zero-filled memory before any other holder can see it.
    using tInitialise = bool (*)(void* data, std::size_t size);

    sOSNamedObject() = default;
    ~sOSNamedObject();
    sOSNamedObject(const sOSNamedObject&) = delete;
    sOSNamedObject& operator=(const sOSNamedObject&) = delete;

    // Maps size bytes of the object. The name is a plain file name.
    eOSNamedResult open(std::string_view name, std::size_t size, eOSNamedOpen how,
                        tInitialise initialise = nullptr);
    void close();

    bool isOpen() const { return data_ != nullptr; }
    // This holder found no other holder and made the object anew.
    bool created() const { return created_; }
    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    // The file's path, kept after a failed open when the file was reached.
    const std::string& path() const { return path_; }

private:
    eOSNamedResult join(std::size_t size, eOSNamedOpen how, tInitialise initialise);

    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool created_ = false;
    std::string path_;
};
