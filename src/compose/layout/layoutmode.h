/*
 * Names the layouts of a join and the directions of appending.
 */
#pragma once

namespace plexmont {

enum class LayoutMode { Vertical, Horizontal, Grid };

enum class AppendDirection { Right, Below };

} // namespace plexmont
