// SPDX-License-Identifier: Apache-2.0
#include "rec/events.h"

#include <gtest/gtest.h>

#include "rec/test_rec.h"
#include "soap/xml_pairs.h"

namespace vexorec {
namespace {

// Feeds flattened answers to WriteEventsAndObservations and reads back the file it leaves. The
// fixture puts that file in the run's output folder, and both tests go by this path.
class EventsTest : public RecTest {
 protected:
  EventsTest() { run.s.files.observations = run.s.paths.output_folder + "vexoobse.txt"; }
};

TEST_F(EventsTest, EventAndObservationsOneLineEachErrorsLeftOut) {
  // The CR LF inside the event's description must come out as one blank, so that the event stays
  // on a single line. Code 170 sits under arrayErrores, after the observations list has closed,
  // and must not reach the file.
  const ResponsePairs pairs = WalkXml(
      "<r><resultado>O</resultado><evento><codigo>1</codigo><descripcion>Registrado\r\ncon "
      "nota</descripcion></evento><arrayObservaciones><codigoDescripcion><codigo>3021</codigo>"
      "<descripcion>Distancia</descripcion></codigoDescripcion><codigoDescripcion><codigo>3022"
      "</codigo><descripcion>Fecha</descripcion></codigoDescripcion></arrayObservaciones>"
      "<arrayErrores><codigoDescripcion><codigo>170</codigo><descripcion>No</descripcion>"
      "</codigoDescripcion></arrayErrores></r>");
  WriteEventsAndObservations(run, pairs);
  EXPECT_EQ(Read(run.s.files.observations),
            "1 - Registrado con nota\r\n3021 - Distancia\r\n3022 - Fecha\r\n");
}

TEST_F(EventsTest, NothingSaidNothingWritten) {
  WriteEventsAndObservations(run, WalkXml("<r><resultado>A</resultado></r>"));
  EXPECT_FALSE(env.FileExists(run.s.files.observations));
}

}  // namespace
}  // namespace vexorec
