// The Wi-Fi page's pictures: signal strength by value, and the status picture of the network in use.
.pragma library

// Strength s (0-100 as the device reports it): up to 15 weak (0), 16 to 30 fair (1), above 30
// strong (2).
function strengthLevel(s) {
    return s <= 15 ? 0 : s <= 30 ? 1 : 2
}

function strengthIcon(s) {
    return ["qrc:/images/wifi/wifi_1-30.svg", "qrc:/images/wifi/wifi_31-90.svg",
            "qrc:/images/wifi/wifi_91-100.svg"][strengthLevel(s)]
}

// Connection status 1 (connecting) and 3 show the strength, 2 a warning, anything else "off". The
// device reports 2 while it is connected to the network but does not reach the internet, and 3 once
// it does (only then does it set its clock from the network; before, the program sets it): the
// warning means "no internet access".
function statusIcon(status, rssi) {
    if (status === 1 || status === 3)
        return strengthIcon(rssi)
    if (status === 2)
        return "qrc:/images/wifi/wifi_warning.svg"
    return "qrc:/images/wifi/wifi_off.svg"
}
