// KOV::VolumeMount: asks udisks2 over D-Bus (system bus) to mount a block device, for desktops
// without an automounter. The call is asynchronous; its answer arrives on the caller's thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "kov_build_config.h"

namespace KOV {
namespace VolumeMount {

// mountPoint: where udisks2 mounted the file system (empty on failure); error: its error text.
using Done = std::function<void(const QString& mountPoint, const QString& error)>;

// Calls org.freedesktop.UDisks2.Filesystem.Mount on /org/freedesktop/UDisks2/block_devices/<block>
// ("sdb1"). done runs once, in context's thread, unless context is gone by then.
void Mount(const QString& block, QObject* context, Done done);

#if KOV_TEST_SEAMS
// Test only. Test builds never call the system bus: the mount goes to `fake` when one is set,
// otherwise to the bus at busAddress when one is set, otherwise it fails.
void SetFakeForTest(std::function<void(const QString& block, const Done& done)> fake);
void SetBusAddressForTest(const QString& busAddress);
#endif

}  // namespace VolumeMount
}  // namespace KOV
