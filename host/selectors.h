// The selector handlers that ENTRYPOINT1 dispatches to.
#pragma once

struct FlareGlobals;

void InitFlareGlobals(FlareGlobals* globals);
void RunAbout(FlareGlobals* globals);
void SetUpParameters(FlareGlobals* globals);
void PrepareFilter(FlareGlobals* globals);
void StartFilter(FlareGlobals* globals);
void ContinueFilter(FlareGlobals* globals);
void FinishFilter(FlareGlobals* globals);
