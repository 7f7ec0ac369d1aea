// CustomSwitch with and without toggleOnClick, its long label on two lines and its screen-reader
// toggle; LoadingSpinner follows the wall clock.
import QtQuick
import QtTest
import KovTest 1.0
import "qrc:/qml/cor_control/custom"

Item {
    id: root
    width: 400
    height: 300

    property bool deviceValue: false

    Component {
        id: switchComponent
        CustomSwitch {
            switchText: "Noise reduction"
        }
    }

    Component {
        id: spinnerComponent
        LoadingSpinner {}
    }

    SignalSpy {
        id: stateSpy
        signalName: "checkStateChanged"
    }

    TestCase {
        name: "Custom"
        when: windowShown

        function init() {
            stateSpy.clear()
            root.deviceValue = false
        }

        // The switch zone is the rightmost 38 pixels.
        function clickSwitch(control) {
            mouseClick(control, control.width - 19, control.height / 2)
        }

        function test_boundSwitchKeepsTheDeviceValue() {
            const control = createTemporaryObject(switchComponent, root,
                                                  { toggleOnClick: false, switchChecked: Qt.binding(() => root.deviceValue) })
            stateSpy.target = control
            clickSwitch(control)
            compare(stateSpy.count, 1)
            compare(control.switchChecked, false)
            // The device reports the new value: the switch follows.
            root.deviceValue = true
            compare(control.switchChecked, true)
        }

        function test_toggleOnClickFlips() {
            const control = createTemporaryObject(switchComponent, root,
                                                  { switchChecked: Qt.binding(() => root.deviceValue) })
            stateSpy.target = control
            clickSwitch(control)
            compare(stateSpy.count, 1)
            compare(control.switchChecked, true)
            // The click replaced the page's binding.
            root.deviceValue = true
            root.deviceValue = false
            compare(control.switchChecked, true)
        }

        function test_longLabelWraps() {
            const control = createTemporaryObject(switchComponent, root, {
                switchWidth: 200, switchText: "Geräuschunterdrückung für Besprechungen" })
            waitForRendering(control)
            compare(control.contentItem.lineCount, 2)
            verify(!control.contentItem.truncated)
            verify(control.contentItem.x + control.contentItem.width <= control.width - 38)
        }

        // A screen reader finds a check box named by the label, over the whole row, and toggles it.
        function test_screenReaderToggles() {
            const control = createTemporaryObject(switchComponent, root, { switchChecked: false })
            stateSpy.target = control
            const row = findChild(control, "accessibleRow")
            compare(Accessibility.role(row), Accessible.CheckBox)
            compare(Accessibility.name(row), "Noise reduction")
            compare([row.width, row.height], [control.width, control.height])
            verify(Accessibility.doAction(row, "Toggle"))
            compare(stateSpy.count, 1)
            compare(control.switchChecked, true)
        }

        function test_labelClickDoesNothing() {
            const control = createTemporaryObject(switchComponent, root, { switchChecked: false })
            stateSpy.target = control
            mouseClick(control, 20, control.height / 2)
            compare(stateSpy.count, 0)
            compare(control.switchChecked, false)
        }

        function test_spinnerFollowsTheWallClock() {
            const spinner = createTemporaryObject(spinnerComponent, root, { duration: 3600 })
            tryVerify(() => spinner.angle > 0)
            const start = spinner.angle
            const begin = Date.now()
            while (Date.now() - begin < 400) {}   // the GUI thread is busy; no tick runs
            compare(spinner.angle, start)
            tryVerify(() => spinner.angle !== start)
            const elapsed = Date.now() - begin
            const advance = (spinner.angle - start + 360) % 360
            // The first tick after the busy time covers all of its 400 ms, at 0.1 degree per millisecond.
            verify(advance >= 38, "advance " + advance)
            verify(advance < 180, "advance " + advance + " elapsed " + elapsed)
        }
    }
}
