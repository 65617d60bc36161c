#pragma once
// The fiscal enumerations and their code converters, in one include: every coded field of the layouts is one
// of these enumerations and turns into its code, or back, only at the edges (writers, readers, prints).
#include "dfe/fsc_conversao_document.h"
#include "dfe/fsc_conversao_events.h"
#include "dfe/fsc_conversao_icms.h"
#include "dfe/fsc_conversao_lookup.h"
#include "dfe/fsc_conversao_options.h"
#include "dfe/fsc_conversao_payments.h"
#include "dfe/fsc_conversao_taxes.h"

// Field kinds of the XML writer and reader; the ordinals are fixed.
enum TfscTipoCampo : int {
  tcStr, tcInt, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe5, tcDe6, tcDe7, tcDe8, tcDe10, tcHor, tcDatCFe,
  tcHorCFe, tcDatVcto, tcDatHorCFe, tcBoolStr, tcStrOrig, tcNumStr, tcInt64
};
