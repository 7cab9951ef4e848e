.pragma library

// The text of a recording badge after s seconds: "mm:ss" below an hour,
// "h:mm:ss" from an hour on.
function twoDigits(n) {
    return (n < 10 ? "0" : "") + n
}

function badgeText(seconds) {
    var s = Math.max(0, Math.floor(seconds))
    var hours = Math.floor(s / 3600)
    var minutes = Math.floor((s % 3600) / 60)
    var rest = s % 60
    if (hours === 0)
        return twoDigits(minutes) + ":" + twoDigits(rest)
    return hours + ":" + twoDigits(minutes) + ":" + twoDigits(rest)
}
