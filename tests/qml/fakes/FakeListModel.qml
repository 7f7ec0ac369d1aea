// Base of the fake list-model singletons (Kov.KnownWifiModel, Kov.OtherWifiModel): a ListModel
// whose rows a test or the page viewer sets through `rows` (in the order the real proxy shows
// them), an itemCount that follows the rows, and the call log of FakeObject.
import QtQml
import QtQml.Models

ListModel {
    id: fake

    // The rows shown, each an object of the real model's roles.
    property var rows: []
    readonly property int itemCount: count
    property var calls: []

    signal called(string name, var args)

    onRowsChanged: {
        clear()
        for (const row of rows)
            append(row)
    }

    function record(name, args) {
        const list = args === undefined ? [] : Array.prototype.slice.call(args)
        calls = calls.concat([{ name: name, args: list }])
        called(name, list)
    }

    function callCount(name) {
        return calls.filter(call => call.name === name).length
    }

    function lastArgs(name) {
        for (let i = calls.length - 1; i >= 0; --i) {
            if (calls[i].name === name)
                return calls[i].args
        }
        return undefined
    }

    function clearCalls() {
        calls = []
    }

    function applyState(state) {
        for (const key in state)
            fake[key] = state[key]
    }
}
