#pragma once
// The path language the certificate reader uses to question its XML tree (see QuorvelX509).
//
// A path is a list of steps separated by "|", walked from a start node:
//   tag          the first child with that tag
//   tag[n]       the n-th (from 0) child with that tag
//   ..           the parent
//   /C/tag,text  the first element below the node, in breadth-first order, whose tag is `tag`
//                and whose content is exactly `text`
//   *            (last step) the result is the content of the node reached
//   $            (last step) the node reached becomes the current node
// Tags and content are compared byte for byte. A step that finds nothing fails the query, as
// does a "*" or "$" before the last step. A path without "*" or "$" just tells whether its
// node exists.
//
// Example, on <sequence><sequence><int>0A</int></sequence></sequence> from the root:
//   "sequence|int|*"  gives "0A".

#include "core/StringBuffer.h"

class TreeNode;

class XmlPathQuery {
public:
    XmlPathQuery() = delete;

    // Walks `path` from `current`. On success: a final "*" appends the content of the node
    // reached to `out`; a final "$" sets `current` to it; `reached` (when given) receives it.
    // On failure `current` and `out` are unchanged.
    static bool Evaluate(TreeNode*& current, const char* path, StringBuffer& out,
                         TreeNode** reached = nullptr);
};
