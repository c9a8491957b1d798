/* The records of a comparison of two loaded trees: what the C++ interface
 * (targetdb/TargetDBCompare.h) and the table of independent objects fill in.
 * This header compiles as C and as C++.
 *
 * A comparison reads two trees, the old side and the new side, and lists
 * what changed from the old to the new in document order: a node added or
 * removed (one change for its whole subtree), an attribute added, removed or
 * changed, and, when asked for, a changed order of a node's children or
 * attributes. Nodes are matched by tag and "id"; siblings that share both are
 * aligned by a longest common subsequence over their attributes, so one
 * inserted sibling is one change. Character data is not in the trees and is
 * not compared.
 *
 * Every text of a change (addresses, names, values, the files of the sites)
 * belongs to the object that ran the comparison (copied out of both trees)
 * and stays valid until its next comparison, Reset or Close, or its
 * destruction. Texts are never null: "" stands for none. */
#ifndef TARGETDB_TARGETDBCHANGES_H
#define TARGETDB_TARGETDBCHANGES_H

#include <stdint.h>

#include "targetdb/TargetDBRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a change is. */
enum {
    /* A node of the old side that the new side does not have, with its
     * subtree (nodeCount nodes). */
    TARGETDB_CHANGE_NODE_REMOVED = 0,
    /* A node of the new side that the old side does not have. */
    TARGETDB_CHANGE_NODE_ADDED = 1,
    /* An attribute `name` of the old side's node that the new one lacks. */
    TARGETDB_CHANGE_ATTRIBUTE_REMOVED = 2,
    TARGETDB_CHANGE_ATTRIBUTE_ADDED = 3,
    /* An attribute whose value differs: oldValue and newValue. */
    TARGETDB_CHANGE_ATTRIBUTE_CHANGED = 4,
    /* With TARGETDB_COMPARE_ORDER: the matched children of a node stand in
     * another order. `name` is the first child (in the new order) that
     * moved, written as an address step; oldValue and newValue its
     * position among the matched children, counted from 1. */
    TARGETDB_CHANGE_CHILD_ORDER = 5,
    /* With TARGETDB_COMPARE_ORDER: the attributes both sides have stand in
     * another order; oldValue and newValue list their names, separated by
     * blanks. */
    TARGETDB_CHANGE_ATTRIBUTE_ORDER = 6
};

/* How a comparison reads the trees: flags, or-ed. */
enum {
    /* Leave out include and instance nodes, and the "href" that such an
     * element laid over the node it loaded (when that node had none of its
     * own), so that a database split over more files compares equal to its
     * flat twin. The other values an include or instance element lays over
     * what it loaded (an instance's base address, say) are that node's in
     * the flat twin too, and are compared. */
    TARGETDB_COMPARE_IGNORE_INCLUDES = 1,
    /* Report changed orders of children and of attributes, which are
     * otherwise ignored. */
    TARGETDB_COMPARE_ORDER = 2
};

typedef struct TargetDBChange {
    int32_t kind; /* TARGETDB_CHANGE_... */
    /* The exact address of the node on the old and on the new side; "" on
     * the side that does not have it. */
    const char* oldAddress;
    const char* newAddress;
    /* The exact address of the top-level subtree the change lies in: the
     * child of the document element on the node's way from the root, or the
     * node itself when it is the document element or the root (new side
     * first, old side when the node was removed). */
    const char* subtree;
    /* The attribute's name for an attribute change; for a node change the
     * node's step (TAG or TAG:ID as an address writes it). */
    const char* name;
    const char* oldValue;
    const char* newValue;
    /* Nodes in an added or removed subtree (the node itself counted), as
     * compared; 0 for other changes. */
    uint32_t nodeCount;
    /* Where each side defines the change: for an attribute, the site of the
     * element that last wrote its value (or, when that side has no such
     * attribute, its node's creating site); for a node, its creating site.
     * file is "" and line and column 0 when the side has none (the node is
     * not on that side, or an edit made it). */
    TargetDBSite oldSite;
    TargetDBSite newSite;
} TargetDBChange;

#ifdef __cplusplus
}
#endif

#endif
