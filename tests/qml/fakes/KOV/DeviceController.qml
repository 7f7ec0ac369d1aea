// Fake of Kov.DeviceController (KOV::DeviceController): the device list as plain records
// ({ deviceId, devSN, devName, bindStatus, isCurrent }), writable; switchDevice recorded.
import QtQml
import ".."

FakeObject {
    property var deviceList: []
    readonly property int deviceCount: deviceList.length

    function switchDevice(deviceId) { record("switchDevice", arguments) }
}
