<?php
// POST tableName: the test's question records, in the order they were added; [] for an id that
// no test or question has.
require __DIR__ . '/db.php';

serve(function (): void {
    requireMethod('POST');
    $form = fields('tableName');
    $select = database()->prepare(
        'SELECT question, type, score, answers, correct_answer, comparable, comparable_to
           FROM questions WHERE table_name = ? ORDER BY id');
    $select->execute([$form['tableName']]);
    $questions = [];
    foreach ($select as $row) {
        // Every member a string: a null one would make the record unreadable to the client.
        $questions[] = ['question' => $row['question'] ?? '', 'type' => $row['type'] ?? '',
                        'score' => $row['score'] ?? '', 'answers' => $row['answers'] ?? '',
                        'correctAnswer' => $row['correct_answer'] ?? '',
                        'comparable' => $row['comparable'] ?? '',
                        'comparableTo' => $row['comparable_to'] ?? ''];
    }
    reply(200, $questions);
});
