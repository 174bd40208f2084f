#!/usr/bin/env python3
"""The man pages against the programs' own help.

quarn-tool(1): every subcommand that `quarn-tool --help` lists has a
subsection (.SS NAME) of its own, and each option that `quarn-tool NAME --help`
lists is named in it; nothing a subsection names is unknown to that
subcommand (options that only --help-all shows, the ones for tests, may be
named or left out). Options outside the subsections belong to the program
or to one of its subcommands. quarn(6): the same for `quarn --help`.

The help texts are read, not the code, so new options and subcommands are
checked as they come. Prints one line for each option missing where, and
exits 1 when there is any.
"""
import argparse
import re
import subprocess
import sys

OPTION_LINE = re.compile(r"^\s+(-{1,2}[A-Za-z0-9][\w-]*(?:\s*,\s*-{1,2}[A-Za-z0-9][\w-]*)*)")
WORD_LINE = re.compile(r"^\s{1,8}([a-z][\w-]*)(?:\s{2,}|$)")
OPTION_NAME = re.compile(r"(?<![\w\-])(--[A-Za-z0-9][\w-]*|-[A-Za-z](?![\w-]))")


def help_text(program, *args):
    """The help's text, or None when the program refuses these arguments."""
    run = subprocess.run([program, *args], capture_output=True, text=True)
    return run.stdout if run.returncode == 0 else None


def listed_options(text):
    """Options defined by the help's option lines ("-o,--output TEXT ...")."""
    names = set()
    for line in (text or "").splitlines():
        match = OPTION_LINE.match(line)
        if match:
            names.update(name.strip() for name in match.group(1).split(","))
    return names


class Command:
    """What the help of a program or subcommand lists: `required` by --help,
    `allowed` also by --help-all."""

    def __init__(self, program, *words):
        self.shown = " ".join(["quarn-tool" if "quarn-tool" in program else "quarn", *words])
        self.text = help_text(program, *words, "--help")
        if self.text is None:
            raise SystemExit(f"FAIL: `{self.shown} --help` did not exit 0")
        self.required = listed_options(self.text)
        self.allowed = self.required | listed_options(help_text(program, *words, "--help-all"))


def subcommands(program, top):
    """The words of the top-level help that `program WORD --help` accepts."""
    words = []
    for line in top.text.splitlines():
        match = WORD_LINE.match(line)
        if match and match.group(1) not in words and help_text(program, match.group(1), "--help"):
            words.append(match.group(1))
    return words


def plain(line):
    """A line of roff with hyphens as hyphens and no font or special escapes."""
    line = line.replace("\\-", "-").replace("\\&", "")
    line = re.sub(r"\\f[BIRP]|\\f\(\w\w|\\f\[\w*\]", "", line)
    return re.sub(r"\\\(\w\w|\\\[\w+\]|\\.", " ", line)


def page_mentions(path):
    """{subsection name or None: options named there} of a man page."""
    mentions = {None: set()}
    section = None
    for raw in open(path, encoding="utf-8"):
        line = plain(raw.rstrip("\n"))
        if line.startswith(".SH"):
            section = None
            continue
        if line.startswith(".SS"):
            section = line[3:].strip().strip('"')
            mentions.setdefault(section, set())
            continue
        mentions[section].update(OPTION_NAME.findall(line))
    return mentions


def check_tool(program, page):
    problems = []
    top = Command(program)
    mentions = page_mentions(page)
    names = subcommands(program, top)
    if not names:
        problems.append(f"`quarn-tool --help` lists no subcommands")
    everything = set(top.allowed)
    for name in names:
        command = Command(program, name)
        everything |= command.allowed
        if name not in mentions:
            problems.append(f"{page}: no subsection '.SS {name}' for the subcommand "
                            f"that `quarn-tool --help` lists")
            continue
        for option in sorted(command.required - mentions[name] - top.required):
            problems.append(f"{page}, subcommand {name}: {option} is missing "
                            f"(`{command.shown} --help` lists it)")
        for option in sorted(mentions[name] - command.allowed - top.allowed):
            problems.append(f"{page}, subcommand {name}: names {option}, which "
                            f"`{command.shown} --help` does not list")
    for name in sorted(set(mentions) - set(names) - {None}):
        problems.append(f"{page}: describes subcommand {name}, which `quarn-tool --help` "
                        f"does not list")
    for option in sorted(top.required - mentions[None]):
        problems.append(f"{page}: {option} is missing (`quarn-tool --help` lists it)")
    for option in sorted(mentions[None] - everything):
        problems.append(f"{page}: names {option}, which no `quarn-tool ... --help` lists")
    return problems


def check_intro(program, page):
    problems = []
    intro = Command(program)
    named = set().union(*page_mentions(page).values())
    for option in sorted(intro.required - named):
        problems.append(f"{page}: {option} is missing (`quarn --help` lists it)")
    for option in sorted(named - intro.allowed):
        problems.append(f"{page}: names {option}, which `quarn --help` does not list")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the quarn-tool program")
    parser.add_argument("--tool-page", required=True, help="quarn-tool(1)")
    parser.add_argument("--intro", required=True, help="the quarn program")
    parser.add_argument("--intro-page", required=True, help="quarn(6)")
    args = parser.parse_args()
    problems = check_tool(args.tool, args.tool_page) + check_intro(args.intro, args.intro_page)
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("the man pages name every subcommand and option the programs' help lists, "
              "and no other")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
