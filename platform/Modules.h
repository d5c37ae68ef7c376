#pragma once

#include <QString>
#include <QStringList>

namespace velto {

// The parts of the application that bring large libraries with them (video,
// picture decoders, spelling, network discovery, the keyring) are shared
// modules, loaded the first time they are needed rather than with the
// program. A module "name" is the file libvelto_<name>.so, found in
// <executable>/../lib/velto when installed, else in the build tree; it
// exports `velto_module`, which returns the module's one interface object.
namespace Modules {

// The module's interface object, loaded once per process and kept until it
// ends; null when the module cannot be loaded, which is logged once. Safe
// from any thread.
template <typename Interface>
const Interface* load(const char* name);

// Where modules are looked for, in order.
QStringList folders();

// The untyped form of load().
const void* entry(const char* name);

} // namespace Modules

template <typename Interface>
const Interface* Modules::load(const char* name)
{
    return static_cast<const Interface*>(entry(name));
}

} // namespace velto
