// Wi-Fi password rules of the popups: the device takes 8 to 64 bytes of UTF-8.
.pragma library

// The length of text in UTF-8 bytes.
function byteLength(text) {
    let bytes = 0
    for (const ch of text) {
        const cp = ch.codePointAt(0)
        bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4
    }
    return bytes
}

function acceptable(password) {
    const bytes = byteLength(password)
    return bytes >= 8 && bytes <= 64
}
