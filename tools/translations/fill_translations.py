#!/usr/bin/env python3
"""Keeps the shipped translation files in step with the English file.

Every language file gets every key of translations/en-US.json: a key it lacks is added with the
English text (to be translated later); a key that English no longer has is reported, not removed.
Files are rewritten sorted by key, two-space indented, UTF-8 without escapes.

    tools/translations/fill_translations.py            # fill and rewrite
    tools/translations/fill_translations.py --check    # only report, exit 1 when a file differs
"""
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2] / "translations"
LANGUAGES = ["en-US", "zh-CN", "zh-TW", "de-DE", "es-ES", "fr-FR", "id-ID", "it-IT", "ja-JP", "ko-KR",
             "pt-PT", "ru-RU", "th-TH", "tr-TR", "ms-MS", "hi-HI", "nl-NL", "vi-VI", "pl-PL", "ar-AR"]


def dump(entries):
    # Soft hyphens are invisible in an editor: they are written as escapes.
    text = json.dumps(dict(sorted(entries.items())), ensure_ascii=False, indent=2) + "\n"
    return text.replace("\u00ad", "\\u00ad")


def main():
    check = "--check" in sys.argv[1:]
    english = json.loads((ROOT / "en-US.json").read_text(encoding="utf-8"))
    failed = False
    for language in LANGUAGES:
        path = ROOT / f"{language}.json"
        entries = json.loads(path.read_text(encoding="utf-8")) if path.exists() else {}
        for key in sorted(set(entries) - set(english)):
            print(f"{path.name}: key not in en-US.json: {key}")
        for key, text in english.items():
            entries.setdefault(key, text)
        text = dump(entries)
        if not path.exists() or path.read_text(encoding="utf-8") != text:
            if check:
                print(f"{path.name}: not in step with en-US.json")
                failed = True
            else:
                path.write_text(text, encoding="utf-8")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
