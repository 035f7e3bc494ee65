#!/usr/bin/python3
# The window soak's eyes: reads the window's page through the desktop's
# accessibility bus, the way a screen reader does, and tells what shows and
# where on the screen. One JSON request a line on stdin, one JSON answer a
# line on stdout:
#
#   {"op": "dump", "pid": 123}
#     -> {"ok": [{"role", "path", "name", "text", "x", "y", "width", "height",
#                 "focused", "checked", "enabled"}, ...]}
#
# One entry for every node of the page that shows (the document first), in
# tree order; "path" is
# the node's child indexes from the application down, so a node lies inside
# another when that one's path begins its own. Roles are spelt as the
# accessibility bus spells them. The game's own frame is left out (the soak
# reads the game through the world double).
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

# Subtrees below this many levels are not the front end's buttons.
MAX_DEPTH = 60


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def text_of(node):
    try:
        return Atspi.Text.get_text(node, 0, min(Atspi.Text.get_character_count(node), 400)) or ''
    except Exception:  # a node without text
        return ''


def describe(node, states, role, path):
    try:
        box = node.get_extents(Atspi.CoordType.SCREEN)
    except Exception:
        return None
    return {
        'role': role,
        'path': path,
        'name': node.get_name() or '',
        'text': text_of(node),
        'x': box.x,
        'y': box.y,
        'width': box.width,
        'height': box.height,
        'focused': states.contains(Atspi.StateType.FOCUSED),
        'checked': states.contains(Atspi.StateType.CHECKED) or states.contains(Atspi.StateType.PRESSED),
        'enabled': states.contains(Atspi.StateType.ENABLED) and states.contains(Atspi.StateType.SENSITIVE),
    }


def walk(node, path, out, in_document):
    if node is None or len(path) > MAX_DEPTH:
        return
    try:
        states = node.get_state_set()
        role = node.get_role_name()
    except Exception:
        return
    if role == 'internal frame' and in_document:
        return
    if in_document and not states.contains(Atspi.StateType.SHOWING):
        return
    inside = in_document or role in ('document web', 'document frame')
    # Only the page's own nodes: the window's widgets around it are not asked
    # for text they do not have.
    entry = describe(node, states, role, path) if inside else None
    if entry is not None:
        out.append(entry)
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        walk(child, path + [i], out, inside)


def nodes(pid):
    app = application(pid)
    if app is None:
        return []
    out = []
    walk(app, [], out, False)
    return out


def answer(request):
    if request.get('op') == 'dump':
        return {'ok': nodes(int(request['pid']))}
    return {'error': f"unknown op {request.get('op')!r}"}


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            reply = answer(json.loads(line))
        except Exception as error:  # the window may be gone or not mapped yet
            reply = {'error': str(error)}
        sys.stdout.write(json.dumps(reply, ensure_ascii=False) + '\n')
        sys.stdout.flush()


if __name__ == '__main__':
    main()
