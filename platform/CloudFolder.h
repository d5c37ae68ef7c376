#pragma once

#include <QString>

namespace velto {

// A library kept in a cloud-synced folder may list a note that is not on this
// device yet under a placeholder name; the provider is asked to fetch it. A
// local folder always holds its files, so the base class asks for nothing.
class CloudFolder {
public:
    virtual ~CloudFolder() = default;

    // Asks for the file at `path` to be brought onto this device; returns at
    // once. Called on the thread that syncs, outside the store's queue.
    virtual void startDownloading(const QString& /*path*/) { }
};

} // namespace velto
