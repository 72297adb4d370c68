#!/usr/bin/env python3
"""Writes the manual page of a program from its own --help and --version texts.

    manual_page.py PROGRAM SUMMARY OUTPUT

The help text is read as: a first "Usage: NAME ARGUMENTS" line, paragraphs, and sections whose
heading is a line ending in ":" at the margin; in a section, a line indented by two spaces starts
an entry and the more indented lines below it describe it. OUTPUT is written gzip-compressed
(gzip -9n: no name, no time) when it ends in ".gz".
"""
import gzip
import subprocess
import sys


def escaped(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def entry_heading(line):
    # "name usage...": the command's name in bold, its arguments in roman.
    name, _, rest = line.partition(" ")
    return "\\fB%s\\fR %s" % (escaped(name), escaped(rest)) if rest else "\\fB%s\\fR" % escaped(name)


def page(program, summary, help_text, version):
    lines = help_text.rstrip("\n").split("\n")
    usage = lines[0]
    if not usage.startswith("Usage: "):
        raise SystemExit("the help text does not start with 'Usage: '")
    name, _, arguments = usage[len("Usage: "):].partition(" ")
    out = [
        '.TH %s 1 "" "%s" "User Commands"' % (name.upper(), escaped(version)),
        # Words stay whole, as the program prints them (option names, "cw", coordinates).
        ".nh",
        ".SH NAME",
        "%s \\- %s" % (escaped(name), escaped(summary)),
        ".SH SYNOPSIS",
        ".B %s" % escaped(name),
        escaped(arguments),
        ".SH DESCRIPTION",
    ]
    paragraph_open = False
    for line in lines[1:]:
        if not line.strip():
            paragraph_open = False
            continue
        if not line.startswith(" ") and line.endswith(":"):
            out.append(".SH " + escaped(line[:-1].upper()))
            paragraph_open = False
        elif line.startswith("      "):
            out.append(escaped(line.strip()))
        elif line.startswith("  "):
            out.append(".TP")
            out.append(entry_heading(line.strip()))
        else:
            if not paragraph_open:
                out.append(".PP")
                paragraph_open = True
            out.append(escaped(line.strip()))
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    program, summary, output = sys.argv[1:]
    run = lambda *arguments: subprocess.run(
        [program, *arguments], check=True, capture_output=True, text=True,
        env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}).stdout
    text = page(program, summary, run("--help"), run("--version").strip())
    data = text.encode("utf-8")
    if output.endswith(".gz"):
        with open(output, "wb") as file:
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=file, mtime=0) as packed:
                packed.write(data)
    else:
        with open(output, "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main()
