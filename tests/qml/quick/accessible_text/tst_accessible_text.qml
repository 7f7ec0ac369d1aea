// Every question a screen reader asks a text interface is answered: the text before, at and after
// an offset, for every boundary, at offsets inside the text, at its ends and out of range, of
// static text, of a text field and of a field that hides what is typed (which answers with mask
// characters only). Each question is asked in a child process under a bound of processor time
// (Accessibility.textAround), so that a question that never returns fails its row, named, and the
// other questions are still asked.
import QtQuick
import QtTest
import KovTest 1.0
import "qrc:/qml/cor_control/common/text"

Item {
    id: root
    width: 600
    height: 200

    Component {
        id: labelComponent
        CorLabel { width: 500; wrapMode: Text.WordWrap }
    }
    // A text named by its text as the program's own Text items are: a screen reader reaches it empty
    // too (the library's CorLabel leaves an empty text out of the tree).
    Component {
        id: plainTextComponent
        Text { width: 500; textFormat: Text.PlainText; Accessible.role: Accessible.StaticText; Accessible.name: text }
    }
    Component {
        id: fieldComponent
        CorTextField { width: 300; height: 32; accessibleName: "Password"; passwordCharacter: "\u25cf" }
    }

    TestCase {
        name: "AccessibleTextAround"
        when: windowShown

        readonly property var texts: ["\u00bfS\u00ed?", "\u00abOui\u00bb", "\u2026", "(1)", "- a", "", "word"]
        readonly property var boundaries: ["char", "word", "sentence", "line", "paragraph", "none"]
        readonly property var sides: ["before", "at", "after"]

        function test_everyQuestionAnswered_data() {
            const rows = []
            for (const text of texts) {
                rows.push({ tag: "static text " + JSON.stringify(text), kind: "static", text: text, width: 500 })
                rows.push({ tag: "text field " + JSON.stringify(text), kind: "field", text: text,
                            echoMode: TextInput.Normal })
            }
            // The Spanish unbinding question, wrapped onto two lines.
            rows.push({ tag: "static text on two lines", kind: "static", text: "\u00bfDesvincular este dispositivo?",
                        width: 120, wrapped: true })
            rows.push({ tag: "hidden field", kind: "hidden", text: "abc12", echoMode: TextInput.Password })
            rows.push({ tag: "hidden field while editing", kind: "hidden", text: "\u00bfS\u00ed? - word",
                        echoMode: TextInput.PasswordEchoOnEdit })
            return rows
        }

        // Every question for the offsets of a text of length: out of range on both sides, -1 (the
        // end, by Qt's convention), the start, inside, the end.
        function questions(length) {
            const offsets = [-5, -1, 0, Math.floor(length / 2), length, length + 1]
            const all = []
            for (const boundary of boundaries) {
                for (const side of sides) {
                    for (const offset of offsets)
                        all.push({ side: side, boundary: boundary, offset: offset })
                }
            }
            return all
        }

        function isWordCharacter(c) { return /[\p{L}\p{N}]/u.test(c) }

        // The run of letters and digits around offset.
        function wordAround(text, offset) {
            let start = offset
            let end = offset
            while (start > 0 && isWordCharacter(text[start - 1])) --start
            while (end < text.length && isWordCharacter(text[end])) ++end
            return text.substring(start, end)
        }

        function test_everyQuestionAnswered(data) {
            const item = data.kind === "static"
                ? createTemporaryObject(data.text === "" ? plainTextComponent : labelComponent, root,
                                        { text: data.text, width: data.width })
                : createTemporaryObject(fieldComponent, root, { echoMode: data.echoMode })
            if (data.kind !== "static") {
                item.forceActiveFocus()
                item.text = data.text
            }
            const whole = Accessibility.text(item).text
            const length = whole.length
            const mask = "\u25cf".repeat(data.text.length)
            compare(whole, data.kind === "hidden" ? mask : data.text)
            if (data.kind === "static")
                compare(item.lineCount > 1, data.wrapped === true, "lines: " + item.lineCount)
            const oneLine = data.kind !== "static" || item.lineCount === 1

            const asked = questions(length)
            const answers = Accessibility.textAround(item, asked)
            compare(answers.length, asked.length)
            const answerOf = (side, boundary, offset) => answers[asked.findIndex(
                q => q.side === side && q.boundary === boundary && q.offset === offset)]

            const failures = []
            for (let i = 0; i < asked.length; ++i) {
                const q = asked[i]
                const a = answers[i]
                const name = q.boundary + " " + q.side + " " + q.offset
                const fail = why => failures.push(name + ": " + why + " (got " + JSON.stringify(a) + ")")
                if (a.failure !== undefined) {
                    fail(a.failure)
                    continue
                }
                // A piece is the text between its offsets; no piece is the empty text at -1, -1.
                if (a.text === "") {
                    if (a.start !== -1 || a.end !== -1) fail("empty, but not at -1, -1")
                } else if (!(a.start >= 0 && a.start < a.end && a.end <= length)) {
                    fail("offsets out of the text")
                } else if (whole.substring(a.start, a.end) !== a.text) {
                    fail("not the text between its offsets")
                }
                if (data.kind === "hidden" && !/^\u25cf*$/.test(a.text)) fail("gives more than mask characters")

                const offset = q.offset === -1 ? length : q.offset
                if (offset < 0 || offset > length || length === 0) {
                    if (a.text !== "") fail("a piece out of the text's range")
                    continue
                }
                if (q.offset === -1) {
                    if (JSON.stringify(a) !== JSON.stringify(answerOf(q.side, q.boundary, length)))
                        fail("-1 is not answered as the end")
                }
                const at = answerOf("at", q.boundary, q.offset)
                if (q.side !== "at" && at.failure !== undefined)
                    continue  // the piece at the offset failed already
                if (q.side === "at") {
                    if (offset < length) {
                        if (!(a.start <= offset && offset < a.end)) fail("does not hold the character at the offset")
                    } else if (q.boundary === "char") {
                        if (a.text !== "") fail("a character after the end")
                    } else if (a.end !== length) {
                        fail("at the end, not the last piece")
                    }
                    if (q.boundary === "char" && offset < length && a.text !== whole[offset])
                        fail("not the character at the offset")
                    if (q.boundary === "word" && offset < length && data.kind !== "hidden"
                            && isWordCharacter(whole[offset]) && a.text !== wordAround(whole, offset))
                        fail("not the word " + JSON.stringify(wordAround(whole, offset)))
                    if ((q.boundary === "none" || q.boundary === "paragraph" || (q.boundary === "line" && oneLine))
                            && a.text !== whole)
                        fail("not the whole text")
                } else if (q.side === "before") {
                    // The piece just before the one at the offset (before the end, for characters).
                    const next = at.text === "" ? length : at.start
                    if (next > 0 ? a.end !== next : a.text !== "") fail("not the piece just before " + next)
                } else {
                    // The piece just after the one at the offset; nothing after the last.
                    const from = at.text === "" ? length : at.end
                    if (from < length ? a.start !== from : a.text !== "") fail("not the piece just after " + from)
                }
            }
            verify(failures.length === 0,
                   failures.length + " of " + asked.length + " questions:\n" + failures.join("\n"))
        }
    }
}
