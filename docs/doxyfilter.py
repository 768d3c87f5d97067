#!/usr/bin/env python3
"""Doxygen input filter for the public headers.

The headers are commented in plain `//` lines: a banner at the top of each
file, a contract comment above each class (with Ownership, Threads and
Choices sections), and a comment above each member or group of members. This
filter hands Doxygen the same file with those comments as documentation:

  - the file's first comment becomes the file's page (@file); its first
    paragraph, less the leading "Name.h:", is the summary;
  - a comment directly above code, outside function bodies, documents that
    code; when it heads several declarations (up to a blank line, another
    comment or an access label), they form a member group that shares it;
  - a comment after code on the same line documents that line (///<);
  - "Ownership:", "Threads:", "Ownership and threads:" and "Choices ...:"
    open sections;
  - indented lines that are not list items (tables, code) stay as written
    (<pre>);
  - divider lines (// ----- name) are dropped; comments inside function
    bodies and comments followed by a blank line stay plain comments.

Line numbers are kept, but for a line at a member group that does not begin
and end at blank lines and a line where a section must close a list.
"""
import re
import sys

SECTION = re.compile(r'^(- )?(Ownership and threads|Ownership|Threads|Choices)\b([^:]*):\s*(.*)$')
DIVIDER = re.compile(r'^\s*(-{3,}|={3,})')
ACCESS = re.compile(r'^\s*(public|private|protected)\s*:')
SEVERAL = re.compile(r'^\s*[\w:<>]+\s+\w+\s*(,\s*\w+\s*)+;\s*$')
SCOPE_WORDS = re.compile(r'\b(class|struct|union|enum|namespace)\b|extern\s+"C"')


def split_comment(line):
    """Returns (code, comment) of a line; comment is None when it has none.
    Quotes are honoured so that "//" inside a string is not a comment."""
    i, n, quote = 0, len(line), None
    while i < n:
        c = line[i]
        if quote:
            if c == '\\':
                i += 2
                continue
            if c == quote:
                quote = None
        elif c in '"\'':
            quote = c
        elif line.startswith('//', i):
            return line[:i], line[i + 2:]
        elif line.startswith('/*', i):
            end = line.find('*/', i + 2)
            if end < 0:
                return line, None
            i = end + 2
            continue
        i += 1
    return line, None


class Scopes:
    """Follows braces to tell declaration scopes (namespace, class, enum)
    from function bodies and initialisers."""

    def __init__(self):
        self.stack = []
        self.pending = ''

    def at_declarations(self):
        return all(kind == 'scope' for kind in self.stack)

    def feed(self, code):
        code = re.sub(r'"(\\.|[^"\\])*"', '""', code)
        code = re.sub(r"'(\\.|[^'\\])*'", "''", code)
        for c in code:
            if c == '{':
                text = self.pending
                opens_scope = '(' not in text and '=' not in text and SCOPE_WORDS.search(text)
                self.stack.append('scope' if opens_scope else 'body')
                self.pending = ''
            elif c == '}':
                if self.stack:
                    self.stack.pop()
                self.pending = ''
            elif c == ';':
                self.pending = ''
            else:
                self.pending += c
        if code.strip().startswith('#') or not code.strip():
            self.pending = ''

    def opens_scope(self, code):
        probe = Scopes()
        probe.feed(code)
        return 'scope' in probe.stack


def escape(text):
    """Doxygen reads backslashes, at signs and angle brackets as markup."""
    text = text.replace('\\', '\\\\').replace('@', '\\@').replace('#', '\\#')
    return text.replace('<', '\\<').replace('>', '\\>')


def comment_text(line):
    text = line.strip()[2:]
    return text[1:] if text.startswith(' ') else text


def indent_of(text):
    return len(text) - len(text.lstrip(' '))


def render(texts):
    """Turns the lines of one comment into Doxygen text, one per line."""
    out = []
    section = None        # 'bullet' or 'line' while inside a section
    item_indent = None    # indent of the current list item, if any
    verbatim = False
    in_list = False       # a list is open: a section must end it first
    for raw in texts:
        text = raw.rstrip()
        if DIVIDER.match(text):
            text = ''
        indent = indent_of(text)
        body = text.strip()
        is_item = body.startswith('- ')
        line = None

        if verbatim and (not body or indent < 2 or is_item or
                         (item_indent is not None and indent == item_indent + 2)):
            out[-1] += ' </pre>'
            verbatim = False

        match = SECTION.match(text)
        if not body:
            section = None
            item_indent = None
            in_list = False
            line = ''
        elif match:
            title = match.group(2)
            rest = match.group(4)
            line = '@vant_' + title.lower().replace(' ', '_') + ' ' + escape(rest)
            if in_list and out and out[-1]:
                line = '\n' + line  # (a blank line closes the list)
            in_list = False
            section = 'bullet' if match.group(1) else 'line'
            item_indent = 0 if match.group(1) else None
        elif is_item:
            if section == 'bullet' and indent == 0:
                section = None
                line = '\n' + escape(text)
            else:
                line = escape(text)
            item_indent = indent
            in_list = True
        elif indent >= 2 and not (item_indent is not None and indent >= item_indent + 2):
            if not verbatim:
                line = '<pre>' + escape(text)
                verbatim = True
            else:
                line = escape(text)
        else:
            if item_indent is not None and indent <= item_indent:
                item_indent = None
            line = escape(text)
        out.append(line)
    if verbatim:
        out[-1] += ' </pre>'
    return out


def emit_block(lines, prefix_first, prefix_rest, out):
    """Writes rendered lines as comment lines; a rendered line may hold a
    line break for a blank doc line that ends a section."""
    for k, line in enumerate(lines):
        prefix = prefix_first if k == 0 else prefix_rest
        out.append('\n'.join(prefix.rstrip() if not p else prefix + p for p in line.split('\n')))


def filter_header(source):
    lines = source.split('\n')
    n = len(lines)
    out = []
    scopes = Scopes()
    seen_code = False
    group_end = None
    i = 0
    while i < n:
        line = lines[i]
        stripped = line.strip()
        if group_end is not None and i == group_end:
            # the group ends on the blank line after it, or on a line of its own
            out.append('///@}')
            group_end = None
            if not stripped:
                i += 1
                continue
        if stripped.startswith('//') and scopes.at_declarations():
            j = i
            while j < n and lines[j].strip().startswith('//'):
                j += 1
            texts = [comment_text(l) for l in lines[i:j]]
            nxt = lines[j].strip() if j < n else ''
            rendered = render(texts)
            if not seen_code and i == 0:
                rendered[0] = re.sub(r'^\s*\S+\.h:\s*', '', rendered[0])
                rendered[0] = '@brief ' + rendered[0]
                rendered[-1] += ' @file'
                emit_block(rendered, '/// ', '/// ', out)
            elif (not nxt or nxt.startswith('#include') or nxt.startswith('#pragma') or
                  all(not t.strip() or DIVIDER.match(t) for t in texts)):
                out.extend(lines[i:j])
            else:
                # the run of declarations this comment heads
                k, count, depth_probe = j, 0, Scopes()
                opens = False
                while k < n:
                    s = lines[k].strip()
                    if not s or ACCESS.match(s) or (s.startswith('//') and not depth_probe.stack):
                        break
                    if s.startswith('}') and not depth_probe.stack:
                        break
                    code = split_comment(lines[k])[0]
                    if not depth_probe.stack and not depth_probe.pending.strip():
                        if depth_probe.opens_scope(code) or (SCOPE_WORDS.search(code) and ';' not in code and '{' not in code and '(' not in code):
                            opens = True
                            break
                        if not s.startswith('#'):
                            count += 1
                    depth_probe.feed(code)
                    k += 1
                if count >= 2 and not opens:
                    if out and not out[-1].strip():
                        out[-1] = '///@{'
                    else:
                        out.append('///@{')
                    emit_block(rendered, '/// ', '/// ', out)
                    group_end = k
                else:
                    emit_block(rendered, '/// ', '/// ', out)
            i = j
            continue
        code, comment = split_comment(line)
        if stripped and not stripped.startswith('#'):
            seen_code = True
        if comment is not None and code.strip() and scopes.at_declarations() and not code.strip().startswith('#'):
            if SEVERAL.match(code):
                # one comment for several names declared on one line
                out.extend(['///@{', '/// ' + escape(comment.strip()), code, '///@}'])
                scopes.feed(code)
                i += 1
                continue
            line = code + '///< ' + escape(comment.strip())
        out.append(line)
        scopes.feed(code)
        i += 1
    if group_end is not None:
        out.append('///@}')
    return '\n'.join(out)


if __name__ == '__main__':
    with open(sys.argv[1], encoding='utf-8') as f:
        sys.stdout.write(filter_header(f.read()))
