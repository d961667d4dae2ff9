#!/usr/bin/env python3
"""Parses an XML file with the standard library's parser and prints, for every element without
child elements, in document order, its tag and the UTF-8 bytes of its own text in hexadecimal (a dash if it has
none), one element per line. Exits non-zero if the file is not well-formed."""
import sys
import xml.etree.ElementTree as ElementTree

for element in ElementTree.parse(sys.argv[1]).getroot().iter():
    if len(element) != 0:
        continue
    text = element.text or ""
    print(element.tag, text.encode("utf-8").hex() or "-")
