// The Wi-Fi page's pictures: signal strength by value, and the status picture of the network in use.
.pragma library

// Strength s (0-100 as the device reports it): up to 15 weak, 16 to 30 fair, above 30 strong.
function strengthIcon(s) {
    if (s <= 15)
        return "qrc:/images/wifi/wifi_1-30.svg"
    if (s <= 30)
        return "qrc:/images/wifi/wifi_31-90.svg"
    return "qrc:/images/wifi/wifi_91-100.svg"
}

// Connection status 1 (connecting) and 3 show the strength, 2 a warning, anything else "off".
function statusIcon(status, rssi) {
    if (status === 1 || status === 3)
        return strengthIcon(rssi)
    if (status === 2)
        return "qrc:/images/wifi/wifi_warning.svg"
    return "qrc:/images/wifi/wifi_off.svg"
}
