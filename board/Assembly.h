#pragma once
// Each part of the board adds its models to a board being built, in this order: the PCI topology
// behind the root complex, the graphics chip and display behind it, the flash, and the
// non-volatile variables. Each lives in its own file beside its models.
namespace board {

class VirtualBoard;

void AssemblePciTopology(VirtualBoard& board);
void AssembleGraphics(VirtualBoard& board);
void AssembleFlash(VirtualBoard& board);
void AssembleVariables(VirtualBoard& board);

}  // namespace board
