// SPDX-License-Identifier: Apache-2.0
#include "rec/listing.h"

#include <gtest/gtest.h>

#include <functional>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// One listed waybill as the service writes it.
std::string Record(const std::string& code, const std::string& number, const std::string& state) {
  // The request id is the code with a 0 added (code 101 gives 1010), so the two columns can be
  // told apart in the result lines. The date is fixed and comes out as 05/01/2024.
  return "<remitosConsulta><cuitEmisor>20111111112</cuitEmisor><codRemito>" + code +
         "</codRemito><puntoEmision>12</puntoEmision><tipoComprobante>995</tipoComprobante>"
         "<nroRemito>" +
         number + "</nroRemito><idReq>" + code + "0</idReq><estadoActual>" + state +
         "</estadoActual><fechaOper>2024-01-05</fechaOper></remitosConsulta>";
}

// A page of the listing: its records, then the page number and flag.
std::string Page(const std::string& records, const std::string& tail) {
  // The tail is passed separately so that a test can leave out the page number or the flag, or
  // give them odd values.
  return RecAnswer("consultarRemitos", "<arrayRemitos>" + records + "</arrayRemitos>" + tail);
}

// The text of element `name` in a request ("" when absent).
std::string ElementOf(const std::string& request, const std::string& name) {
  const size_t start = request.find("<" + name + ">");
  if (start == std::string::npos) return "";
  // The 2 stands for the angle brackets of the opening tag. For "<nroPagina>3</nroPagina>" the
  // value starts at 11 and the closing tag at 12, so one character is taken.
  const size_t from = start + name.size() + 2;
  return request.substr(from, request.find("</" + name + ">") - from);
}

// Fixture that plays the service: the answer to a post depends on the nroPagina found in its body,
// so a test can script a listing page by page and then compare the pages asked for with the lines
// written.
class ListingTest : public RecTest {
 protected:
  // Every post is answered by `page_answer` given the page asked for.
  void AnswerPages(std::function<std::string(const std::string&)> page_answer) {
    // The handler keeps its own copy of page_answer, because it is called long after AnswerPages
    // has returned.
    env.http = [page_answer](const HttpRequest& request) {
      HttpResponse r;
      r.answered = true;
      r.status = 200;
      r.body = page_answer(ElementOf(request.body, "nroPagina"));
      return r;
    };
  }
  std::vector<std::string> PagesAsked() const {
    std::vector<std::string> pages;
    for (const HttpRequest& r : env.http_requests) pages.push_back(ElementOf(r.body, "nroPagina"));
    return pages;
  }
};

// The plain course of a listing: S on pages 1 and 2 leads on, N on page 3 ends it. Each line
// carries the flag and number of its own page, so the last two columns change from S,1 to N,3.
TEST_F(ListingTest, ThreePagesAreFetchedAndWrittenInOrder) {
  AnswerPages([](const std::string& page) {
    if (page == "1") {
      return Page(Record("101", "1", "EMI") + Record("102", "2", "ANU"),
                  "<nroPagina>1</nroPagina><hayMas>S</hayMas>");
    }
    if (page == "2")
      return Page(Record("103", "3", "ACE"), "<nroPagina>2</nroPagina><hayMas>S</hayMas>");
    return Page(Record("104", "4", "PEM"), "<nroPagina>3</nroPagina><hayMas>N</hayMas>");
  });
  Outcome result = ListIssuerWaybills(run, "12", " ", "20240101", "20240131");
  EXPECT_TRUE(result.evaluated);
  EXPECT_TRUE(result.values.empty());
  EXPECT_EQ(PagesAsked(), (std::vector<std::string>{"1", "2", "3"}));
  const std::string& first = env.http_requests[0].body;
  // The blank state must leave no trace: nroPagina follows tipoComprobante directly, with no
  // estado element between them.
  EXPECT_NE(first.find("</authRequest>\r\n"
                       "         <rangoFechas>\r\n"
                       "            <fechaDesde>2024-01-01</fechaDesde>\r\n"
                       "            <fechaHasta>2024-01-31</fechaHasta>\r\n"
                       "         </rangoFechas>\r\n"
                       "         <puntoEmision>12</puntoEmision>\r\n"
                       "         <tipoComprobante>995</tipoComprobante>\r\n"
                       "         <nroPagina>1</nroPagina>\r\n"
                       "      </rem:consultarRemitosEmisorRequest>"),
            std::string::npos);
  for (const auto& [name, value] : env.http_requests[2].headers) {
    if (name == "SOAPAction") {
      EXPECT_EQ(value, "http://ar.gob.afip.wsremcarne/RemCarneService/consultarRemitosEmisor");
    }
  }
  // CUIT, code, voucher type, point, number, state, request id, date, flag, page.
  EXPECT_EQ(Read(run.s.files.result),
            "20111111112,101,995,12,1,EMI,1010,05/01/2024,S,1\r\n"
            "20111111112,102,995,12,2,ANU,1020,05/01/2024,S,1\r\n"
            "20111111112,103,995,12,3,ACE,1030,05/01/2024,S,2\r\n"
            "20111111112,104,995,12,4,PEM,1040,05/01/2024,N,3\r\n");
  // The exchange files hold the last page.
  EXPECT_EQ(ElementOf(Read(run.s.paths.input_folder + "pedidorec_20111111112.xml"), "nroPagina"),
            "3");
  // A listing that ends by its flag is a normal end, with no box and no error file.
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

TEST_F(ListingTest, AnythingButExactlySEndsTheListing) {
  for (const char* tail :
       {"<nroPagina>1</nroPagina><hayMas>N</hayMas>", "<nroPagina>1</nroPagina><hayMas></hayMas>",
        "<nroPagina>1</nroPagina><hayMas>s</hayMas>", "<nroPagina>1</nroPagina>"}) {
    // Lines are appended to the result file and requests pile up in the environment, so both are
    // cleared for each tail. Otherwise the count would grow past 1 and the text compared would
    // come from the first round.
    env.http_requests.clear();
    env.DeleteFile(run.s.files.result);
    AnswerPages([tail](const std::string&) { return Page(Record("7", "7", "EMI"), tail); });
    ListIssuerWaybills(run, "12", "EMI", "", "2024");
    EXPECT_EQ(env.http_requests.size(), 1u) << tail;
    // Fifteen characters cover the CUIT, the code 7 and the first digit of the voucher type 995,
    // enough to show that the page was written although the listing stops after it.
    EXPECT_EQ(Read(run.s.files.result).substr(0, 15), "20111111112,7,9") << tail;
  }
  // Dates are cut as they come; a state filter goes before the page.
  EXPECT_EQ(ElementOf(LastPosted(), "fechaDesde"), "--");
  // The issuer listing does not check its dates, unlike the receiver and authorizer listings:
  // "2024" fills the year and leaves month and day empty.
  EXPECT_EQ(ElementOf(LastPosted(), "fechaHasta"), "2024--");
  EXPECT_NE(LastPosted().find("<estado>EMI</estado>\r\n         <nroPagina>1</nroPagina>"),
            std::string::npos);
}

// Page 1 has no record, so it adds no line to the file, yet its S still leads to page 2. An empty
// page is not taken for the end of the listing.
TEST_F(ListingTest, PageWithoutRecordsStillFollowsTheFlag) {
  AnswerPages([](const std::string& page) {
    if (page == "1")
      return RecAnswer("consultarRemitos", "<nroPagina>1</nroPagina><hayMas>S</hayMas>");
    return Page(Record("9", "9", "EMI"), "<nroPagina>2</nroPagina><hayMas>N</hayMas>");
  });
  ListIssuerWaybills(run, "12", " ", "20240101", "20240131");
  EXPECT_EQ(PagesAsked(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Read(run.s.files.result), "20111111112,9,995,12,9,EMI,90,05/01/2024,N,2\r\n");
}

// Covers the two rules that keep the page number moving forward when the service's own number is
// of no help.
TEST_F(ListingTest, MissingPageNumberOrShortLastRecordNeitherCrashesNorLoops) {
  // Page 1 says there is more but gives no number: page 2 follows. Page 2
  // gives a number that would lead back to page 2: the listing ends there.
  // Its last record is cut short by the end of the answer.
  AnswerPages([](const std::string& page) {
    if (page == "1") return Page(Record("1", "1", "EMI"), "<hayMas>S</hayMas>");
    // The number and flag stand before the records here; they are looked up by name, so their
    // place does not matter. Number 1 gives 2 as the next page, which is not beyond the 2 just
    // asked for.
    return RecAnswer("consultarRemitos",
                     "<nroPagina>1</nroPagina><hayMas>S</hayMas><arrayRemitos><remitosConsulta>"
                     "<cuitEmisor>20111111112</cuitEmisor><codRemito>2</codRemito>"
                     "</remitosConsulta></arrayRemitos>");
  });
  ListIssuerWaybills(run, "12", " ", "20240101", "20240131");
  EXPECT_EQ(PagesAsked(), (std::vector<std::string>{"1", "2"}));
  // The first line ends in an empty column because page 1 gave no number. In the second, the six
  // fields missing after the code 2 still get their commas.
  EXPECT_EQ(Read(run.s.files.result),
            "20111111112,1,995,12,1,EMI,10,05/01/2024,S,\r\n"
            "20111111112,2,,,,,,,S,1\r\n");
}

// Fields are placed by name, so the missing number leaves a gap between 12 and PAT and does not
// shift the later columns. The next cuitEmisor starts a new record, so the 7 that follows is not
// taken to fill the gap.
TEST_F(ListingTest, FieldsAWaybillLacksStayEmptyInTheirPlace) {
  // A waybill not yet emitted has no number; the one after it is complete.
  AnswerPages([](const std::string&) {
    return Page(
        "<remitosConsulta><cuitEmisor>20111111112</cuitEmisor><codRemito>3</codRemito>"
        "<puntoEmision>12</puntoEmision><tipoComprobante>995</tipoComprobante>"
        "<idReq>30</idReq><estadoActual>PAT</estadoActual>"
        "<fechaOper>2024-01-05</fechaOper></remitosConsulta>" +
            Record("4", "7", "EMI"),
        "<nroPagina>1</nroPagina><hayMas>N</hayMas>");
  });
  ListIssuerWaybills(run, "12", " ", "20240101", "20240131");
  EXPECT_EQ(Read(run.s.files.result),
            "20111111112,3,995,12,,PAT,30,05/01/2024,N,1\r\n"
            "20111111112,4,995,12,7,EMI,40,05/01/2024,N,1\r\n");
}

TEST(NextListingPageTest, GoesOnOnlyForwardAndWithinTheLastPage) {
  // One call and its expected result, where 0 means that the listing ends. "02" reads as 2 and
  // gives 3; "abc" has no leading digits, so the page requested counts instead. "0" is a number,
  // and its next page 1 is not beyond page 1. Page 32767 can still be reached but not passed, and
  // the long row of nines stops being read at 99999, before it could overflow.
  struct Case {
    const char* more;
    const char* number;
    long requested;
    long next;
  } cases[] = {
      {"S", "2", 2, 3},
      {"S", "02", 2, 3},
      {"S", "", 4, 5},
      {"S", "abc", 1, 2},
      {"N", "1", 1, 0},
      {"s", "1", 1, 0},
      {"", "1", 1, 0},
      {"S ", "1", 1, 0},
      {"S", "1", 3, 0},
      {"S", "0", 1, 0},
      {"S", "32766", 32766, 32767},
      {"S", "32767", 32767, 0},
      {"S", "99999999999999999999999", 1, 0},
  };
  for (const Case& c : cases) {
    // The quotes in the message make a trailing blank visible, as in "S ".
    EXPECT_EQ(NextListingPage(c.more, c.number, c.requested), c.next)
        << "'" << c.more << "' '" << c.number << "' " << c.requested;
  }
}

TEST_F(ListingTest, FailureOnTheFirstPageIsTheResultOnLaterPagesItOnlyEndsTheListing) {
  const std::string errors =
      RecAnswer("consultarRemitos",
                "<arrayErrores><codigoDescripcion><codigo>1001</codigo><descripcion>Sin permiso"
                "</descripcion></codigoDescripcion></arrayErrores>");
  // Stays set for the rest of this test, so the failures below are judged by the outcome and the
  // files alone.
  run.s.params.silent = true;
  AnswerPages([&](const std::string&) { return errors; });
  EXPECT_FALSE(ListIssuerWaybills(run, "12", " ", "", "").evaluated);
  // Nothing was listed, so no result file is created, not even an empty one.
  EXPECT_FALSE(env.FileExists(run.s.files.result));

  // Two ways for page 2 to go wrong: a proper answer that carries an error list, and a body that
  // is not XML at all.
  for (const std::string& second : {errors, std::string("ERROR")}) {
    env.http_requests.clear();
    env.DeleteFile(run.s.files.result);
    AnswerPages([&](const std::string& page) {
      return page == "1"
                 ? Page(Record("1", "1", "EMI"), "<nroPagina>1</nroPagina><hayMas>S</hayMas>")
                 : second;
    });
    // Evaluated although page 2 failed, since the lines of page 1 are already written and stay
    // valid.
    EXPECT_TRUE(ListIssuerWaybills(run, "12", " ", "", "").evaluated);
    // Page 2 is asked for once: it is not tried again and page 3 is not reached.
    EXPECT_EQ(env.http_requests.size(), 2u);
    EXPECT_EQ(Read(run.s.files.result), "20111111112,1,995,12,1,EMI,10,05/01/2024,S,1\r\n");
  }
}

// An answer without the listing's answer element ends the listing with a box. The silent parameter
// is left unset here, as it would suppress that box.
TEST_F(ListingTest, UndeterminedPageShowsItsBoxUnlessSilent) {
  AnswerPages([](const std::string& page) {
    return page == "1" ? Page(Record("1", "1", "EMI"), "<nroPagina>1</nroPagina><hayMas>S</hayMas>")
                       : std::string("<html>Gateway Timeout</html>");
  });
  ListIssuerWaybills(run, "12", " ", "", "");
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{"ERROR INDETERMINADO... REVISAR XML RESPUESTA"});
  // The line of page 1 was appended before page 2 was asked for, so it survives.
  EXPECT_EQ(Read(run.s.files.result), "20111111112,1,995,12,1,EMI,10,05/01/2024,S,1\r\n");
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

}  // namespace
}  // namespace vexorec
