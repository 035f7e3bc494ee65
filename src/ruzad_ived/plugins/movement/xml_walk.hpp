#pragma once

// The element walk of the movement XML readers: document order, an enter
// event when an element is reached and a leave event after its last
// descendant, without recursion, so that a deeply nested document cannot
// exhaust the stack, and without a list of pending nodes, so that a flat one
// costs no memory beside its tree.
//
// Thread: any; pure.

#include <pugixml.hpp>

namespace ruzad_ived::plugins::movement::xml_walk
{

// Walks the elements below `root`. `enter(node)` answers false to stop the
// walk there (no leave event follows); the walk answers whether it went to
// the end. Nodes of other kinds are passed by without events.
template <class Enter, class Leave>
bool walk_elements(const pugi::xml_node& root, Enter&& enter, Leave&& leave)
{
    pugi::xml_node node = root.first_child();
    while (node)
    {
        if (node.type() == pugi::node_element && !enter(node))
        {
            return false;
        }
        if (node.first_child())
        {
            node = node.first_child();
            continue;
        }
        // Leave this node and every ancestor that has no next sibling.
        while (node)
        {
            if (node.type() == pugi::node_element)
            {
                leave(node);
            }
            if (node.next_sibling())
            {
                node = node.next_sibling();
                break;
            }
            node = node.parent();
            if (node == root)
            {
                node = pugi::xml_node();
            }
        }
    }
    return true;
}

} // namespace ruzad_ived::plugins::movement::xml_walk
