#pragma once
// The screens a correction notice opens: the person, product and movement forms on the linked row with the
// field to fix focused, and the settings form after the support code. The forms are found by class name in the
// shell's registry, so a class that is not registered opens nothing.
// Registers the openers with TCorrecao (the program at start; tests around their fakes).
void RegistrarAbridoresCorrecao();
