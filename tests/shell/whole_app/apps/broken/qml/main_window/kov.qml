// Main window of the test program kovtest_app_broken_qml: its root object cannot be created.
import QtQuick

Window {
    NoSuchType {}
}
