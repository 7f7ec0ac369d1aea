// Base of the fake singletons: a call log readable from QML and initial state from a JSON object.
// A fake declares the real object's properties (writable, so tests and the page viewer can set
// them), its signals, and its invokables as functions that call record(name, arguments).
import QtQml

QtObject {
    id: fake

    default property list<QtObject> children
    // Every recorded call in order: { name: "SetMicMute", args: [true] }.
    property var calls: []

    signal called(string name, var args)

    function record(name, args) {
        const list = args === undefined ? [] : Array.prototype.slice.call(args)
        calls = calls.concat([{ name: name, args: list }])
        called(name, list)
    }

    function callCount(name) {
        return calls.filter(call => call.name === name).length
    }

    // The arguments of the last call of name, or undefined.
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

    // Sets the properties named in state (the page viewer's JSON, or a test's object).
    function applyState(state) {
        for (const key in state)
            fake[key] = state[key]
    }

    // The declared values, taken when the fake is built; reset() brings them back and clears the
    // call log (a test's init()).
    property var declaredState: ({})

    function reset() {
        for (const key in declaredState) {
            try {
                fake[key] = declaredState[key]
            } catch (error) {
                // read-only
            }
        }
        clearCalls()
    }

    Component.onCompleted: {
        const skip = ["calls", "children", "objectName", "declaredState"]
        const state = {}
        for (const key in fake) {
            if (typeof fake[key] !== "function" && skip.indexOf(key) < 0)
                state[key] = fake[key]
        }
        declaredState = state
    }
}
