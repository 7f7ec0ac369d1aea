.pragma library
// Placement of the main window at the tray icon.

// area: available geometry of the tray's screen; icon: the tray icon's geometry (both with x, y,
// width, height); isWin: the Windows branch (the window sits above a bottom task bar) instead of
// the macOS menu-bar branch. Returns {x, y}: centred under the icon; a position outside the area
// first falls back to a fixed place, then is clamped into the area.
function adjustPosition(area, icon, width, height, isWin) {
    let x = icon.x - width / 2 + icon.width / 2
    let y = isWin ? area.height - height - 8 : area.y

    const minX = area.x
    const maxX = area.x + area.width - width
    const minY = area.y
    const maxY = area.y + area.height - height

    if (x < minX || x > maxX || y < minY || y > maxY) {
        if (isWin) {
            x = 0.85 * area.width - width / 2
            y = area.height - height - 8
        } else {
            x = maxX - 8 - 300
            y = area.y + 8
        }
    }
    // An area smaller than the window keeps the window's top-left corner inside it.
    x = Math.max(minX, Math.min(x, maxX))
    y = Math.max(minY, Math.min(y, maxY))
    return { x: x, y: y }
}

// True when the icon has a size and lies at least partly on the screen (x, y, width, height).
function iconOnScreen(icon, screen) {
    return icon.width > 0 && icon.height > 0
            && icon.x < screen.x + screen.width && icon.x + icon.width > screen.x
            && icon.y < screen.y + screen.height && icon.y + icon.height > screen.y
}

// The desktop-panel placement: area is the available geometry of the icon's screen, screen its
// whole geometry, icon the tray icon's geometry. The window is centred on the icon, 4 px below it
// when the icon is in the upper half of the screen and 4 px above it otherwise, then clamped into
// the area. Without a usable icon place (no size, or off every part of the screen) the window goes
// to the right edge of the area, 8 px in, at the end of the area where the panel takes the most
// room (the bottom when the area stops further above the screen's bottom than below its top).
// Returns whole pixels {x, y}.
function placeAtIcon(area, screen, icon, width, height) {
    const minX = area.x
    const maxX = area.x + area.width - width
    const minY = area.y
    const maxY = area.y + area.height - height

    let x
    let y
    if (iconOnScreen(icon, screen)) {
        x = icon.x + icon.width / 2 - width / 2
        const upperHalf = icon.y + icon.height / 2 < screen.y + screen.height / 2
        y = upperHalf ? icon.y + icon.height + 4 : icon.y - height - 4
    } else {
        x = maxX - 8
        const roomBelow = screen.y + screen.height - (area.y + area.height)
        const roomAbove = area.y - screen.y
        y = roomBelow > roomAbove ? maxY - 8 : minY + 8
    }
    // An area smaller than the window keeps the window's top-left corner inside it.
    x = Math.max(minX, Math.min(x, maxX))
    y = Math.max(minY, Math.min(y, maxY))
    return { x: Math.round(x), y: Math.round(y) }
}

// The top-right corner of the area for a window of this size: 8 px from the right edge, at the top
// of the area (at the bottom above a Windows task bar).
function topRight(area, width, height, isWin) {
    return { x: area.x + area.width - width - 8, y: isWin ? area.height - height - 8 : area.y }
}

// The first place of a screenshot preview of this size on a screen (virtualX, virtualY, width,
// height): 20 px from its right edge and 100 px from its bottom, never left of or above 20 and 100.
function previewPlace(screen, width, height) {
    return {
        x: Math.max(screen.virtualX + 20, screen.virtualX + screen.width - width - 20),
        y: Math.max(screen.virtualY + 100, screen.virtualY + screen.height - height - 100)
    }
}
