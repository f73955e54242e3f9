#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace unlha32 {

/// Random access to an archive's bytes: an open regular file read as needed, or bytes in memory.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    /// Reads exactly n bytes at offset; false on an error or when they run past the end.
    virtual bool readAt(uint64_t offset, uint8_t *buffer, size_t n) const = 0;
    /// The open file's descriptor, or -1 for bytes in memory.
    virtual int descriptor() const { return -1; }
};

/// An open regular file. Anything else (a FIFO, a device, a folder) is refused at open without blocking.
class FileSource : public ByteSource
{
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    bool open(const std::string &path);
    /// Takes over an already open descriptor (closed with this object); false when it is not a regular file.
    bool adopt(int fd);

    uint64_t size() const override { return m_size; }
    bool readAt(uint64_t offset, uint8_t *buffer, size_t n) const override;
    int descriptor() const override { return m_fd; }

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

class MemorySource : public ByteSource
{
public:
    explicit MemorySource(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    uint64_t size() const override { return m_bytes.size(); }
    bool readAt(uint64_t offset, uint8_t *buffer, size_t n) const override;
    const std::vector<uint8_t> &bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace unlha32
