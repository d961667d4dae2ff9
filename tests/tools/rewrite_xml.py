#!/usr/bin/env python3
"""Rewrites an XML archive as other XML tools do, for the tests that load such rewritings back.

    rewrite_xml.py <how> <input> <output>

<how> is one of:
  xmllint          xmllint --format (turns <s></s> into <s/>)
  etree            ElementTree, write(xml_declaration=True, encoding="utf-8"): single-quoted
                   declaration, no DOCTYPE, <s />
  etree_ascii      ElementTree with its default encoding: declared US-ASCII, every other
                   character as a character reference
  etree_bare       ElementTree without declaration, empty elements written out as <s></s>
  minidom          xml.dom.minidom toprettyxml()
  edited           what a person's editor makes of it: a byte order mark, CR LF line ends,
                   comments and a processing instruction between elements and around the root,
                   every element's attributes reversed, in single quotes with white space
                   around "=", an unknown attribute on each element, empty elements as <s/>

The rewritten documents are committed under tests/data/rewritten; run this again only when the
documents they come from change.
"""
import subprocess
import sys
import xml.dom.minidom
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape


def edited(source):
    root = ElementTree.parse(source).getroot()
    out = ["\ufeff<?xml version='1.0' encoding='utf-8'?>\n",
           "<!-- edited by hand -->\n<?editor keep?>\n"]

    def attributes(element):
        items = list(element.attrib.items())[::-1] + [("edited", "yes > no")]
        return "".join(" %s = '%s'" % (name, escape(value, {"'": "&apos;"}))
                       for name, value in items)

    def write(element, depth):
        indent = "\n" + "  " * depth
        text = element.text or ""
        if len(element) == 0 and text == "":
            out.append("<%s%s/>" % (element.tag, attributes(element)))
            return
        out.append("<%s%s>" % (element.tag, attributes(element)))
        out.append(escape(text))
        for child in element:
            out.append(indent + "  <!-- %s -->" % child.tag)
            out.append(indent + "  ")
            write(child, depth + 1)
            out.append(escape(child.tail or ""))
        out.append("</%s>" % element.tag)

    write(root, 0)
    out.append("\n<!-- the end -->\n")
    return "".join(out).replace("\n", "\r\n")


def main():
    how, source, target = sys.argv[1:4]
    if how == "xmllint":
        formatted = subprocess.run(["xmllint", "--format", source], check=True,
                                   capture_output=True).stdout
        with open(target, "wb") as f:
            f.write(formatted)
    elif how == "etree":
        ElementTree.parse(source).write(target, xml_declaration=True, encoding="utf-8")
    elif how == "etree_ascii":
        ElementTree.parse(source).write(target, xml_declaration=True)
    elif how == "etree_bare":
        ElementTree.parse(source).write(target, encoding="utf-8", short_empty_elements=False)
    elif how == "minidom":
        with open(target, "wb") as f:
            f.write(xml.dom.minidom.parse(source).toprettyxml(encoding="utf-8"))
    elif how == "edited":
        with open(target, "w", encoding="utf-8", newline="") as f:
            f.write(edited(source))
    else:
        sys.exit("unknown rewriting " + how)


if __name__ == "__main__":
    main()
