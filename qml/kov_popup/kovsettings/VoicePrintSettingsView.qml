// The voice-print page of the device settings window: empty, and its tab is never shown.
import QtQuick

Item {
}
