.pragma library
// Placement of the main window under the tray icon.

// area: available geometry of the tray's screen; icon: the tray icon's geometry (both with x, y,
// width, height); isWin: the Windows branch (the window sits above a bottom task bar) instead of
// the top-bar branch. Returns {x, y}: centred under the icon; a position outside the area first
// falls back to a fixed place, then is clamped into the area.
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
