#!/usr/bin/env python3
"""Prints the start tags of HTML pages as an HTML parser reads them: one JSON list per page, each tag
as [name, [[attribute, value], ...]], values with their character references decoded."""
import json
import sys
from html.parser import HTMLParser


class Tags(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []

    def handle_starttag(self, tag, attrs):
        self.tags.append([tag, [[name, value if value is not None else ""] for name, value in attrs]])

    handle_startendtag = handle_starttag


for path in sys.argv[1:]:
    parser = Tags()
    with open(path, "rb") as page:
        # Latin-1 keeps every byte one character: the book's code page does not matter for markup.
        parser.feed(page.read().decode("latin-1"))
    parser.close()
    print(json.dumps(parser.tags))
