// Fake of Kov.AudioDeviceSortProxyViewModel: an empty list of audio output devices (the device
// never reports any).
import QtQml.Models

ListModel {
}
